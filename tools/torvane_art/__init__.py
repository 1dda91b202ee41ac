"""Drawing helpers for Torvane's own artwork: a raster with simple shapes, a
5 x 7 pixel font and writers for PNG, WAV, PDF and RLE-compressed AVI files.
Everything is deterministic, so a --check run can compare byte for byte."""
