// Cut report and project save.
