# A file starting with a byte-order mark.
x = "bom"
