// Resources are compiled in by qt_add_resources.
