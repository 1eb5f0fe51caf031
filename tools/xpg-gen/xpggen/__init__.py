"""The schema-binding generator: the table model, its parser and the emitters of C++ and side files."""
