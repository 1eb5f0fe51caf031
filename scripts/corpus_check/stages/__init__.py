"""The stages of a file's check, in the order they run: a new stage is a new module here."""

from . import lib_save, lo_save, names, openpyxl_stage, package, read, saves, schema, xlrd_save

STAGE_MODULES = (read, saves, lib_save, xlrd_save, lo_save, openpyxl_stage, names, package, schema)
