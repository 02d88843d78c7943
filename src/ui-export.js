// DXF and cut list CSV export.
