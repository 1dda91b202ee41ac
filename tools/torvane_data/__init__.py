"""Torvane's shipped component menus and cam catalogue."""
