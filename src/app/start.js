bvStart();
