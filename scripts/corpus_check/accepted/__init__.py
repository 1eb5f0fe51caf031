"""The differences that are not the library's: the README's limits and the referees' own ways, each with
the check that proves it in the file. One module a referee and stage:

  readme          the README's limits (LIMITS)
  lo_read_cells   LibreOffice's read of the file: values, errors, formulas, formats (and ACCEPTED, the
                  entries of named files)
  lo_read_sheets  LibreOffice's read of the file: sheets, merges, notes, links, validations, rows,
                  columns, drawings, print settings
  lo_save_cells   LibreOffice's read of the saves: values, errors, formulas, formats
  lo_save_sheets  LibreOffice's read of the saves: the rest
  lo_names        LibreOffice's defined names, from the file and from the saves
  openpyxl_own    openpyxl's read of the .xlsx save
  file_own        what the file itself holds, which a save keeps
  files           what several of them read from a file and its saves
"""

import os
import re

from . import lo_names, lo_read_cells, lo_read_sheets, lo_save_cells, lo_save_sheets
from .files import choice_only_anchors, drawing_anchors
from .file_own import FILE_OWN
from .lo_read_cells import ACCEPTED
from .openpyxl_own import OPENPYXL_OWN
from .readme import LIMITS, readme_limits

__all__ = ["ACCEPTED", "FILE_OWN", "LIBREOFFICE_OWN", "LIMITS", "NAMED_FILES", "OPENPYXL_OWN", "accepted",
           "choice_only_anchors", "drawing_anchors", "readme_limits"]

# Differences that are LibreOffice's own, each with its reason: (reason, stages, kinds, test of the file
# and the difference). A difference they cover is listed as warned with its reason, not silent;
# anything else of the same file still counts.
LIBREOFFICE_OWN = (lo_read_cells.OWN + lo_read_sheets.OWN + lo_names.OWN + lo_save_cells.OWN +
                   lo_save_sheets.OWN)


def named_file(file, where, detail):
    """The test of an ACCEPTED entry: the file's name, the difference's place and its detail match the
    entry's patterns. The name is matched as it stands and with its folder's name before it (a corpus
    kept in folders, biff5/x.xls, or flattened, biff5_x.xls)."""
    def names(path):
        folder, name = os.path.split(path)
        return (name, os.path.basename(folder) + "_" + name) if os.path.basename(folder) else (name,)
    return lambda fr, d: bool(any(re.search(file, n) for n in names(fr.path)) and re.search(where, d.where)
                              and re.search(detail, d.detail))


# ACCEPTED in the form of the other tables, judged before them.
NAMED_FILES = [(why, stages, kinds, named_file(file, where, detail))
               for file, stages, kinds, where, detail, why in ACCEPTED]


def accepted(fr, stage, d):
    """Whose and why, of the ACCEPTED, LIBREOFFICE_OWN, OPENPYXL_OWN or FILE_OWN entry that covers d, or
    None."""
    for whose, table in (("LibreOffice's own: ", NAMED_FILES), ("LibreOffice's own: ", LIBREOFFICE_OWN),
                         ("openpyxl's own: ", OPENPYXL_OWN), ("the file's own: ", FILE_OWN)):
        for why, stages, kinds, test in table:
            if stage in stages and d.kind in kinds and test(fr, d):
                return whose + why
    return None
