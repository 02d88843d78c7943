// Slabs screen and the defect editor.
