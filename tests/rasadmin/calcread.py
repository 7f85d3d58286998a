"""Reads a CSV file as LibreOffice Calc imports it: headless soffice converts
it to a spreadsheet with the CSV filter (comma separated, double quotes, the
given character set: 76 UTF-8, 65535 UTF-16), and the rows of the sheet are
read back from its content.xml, each cell's text and whether it holds a
formula. soffice keeps its profile in HOME, so each caller gives its own."""

import os
import subprocess
import zipfile
import xml.etree.ElementTree as ET

UTF8, UTF16 = 76, 65535
NS = {"table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
      "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0"}
TABLE, TEXT = "{%s}" % NS["table"], "{%s}" % NS["text"]


class Cell:
    def __init__(self, text, formula):
        self.text, self.formula = text, formula

    def __repr__(self):
        return "Cell(%r%s)" % (self.text, ", formula" if self.formula else "")


def paragraph_text(p):
    """A text:p's characters, runs of blanks (text:s) and tabs included."""
    parts = [p.text or ""]
    for child in p:
        if child.tag == TEXT + "s":
            parts.append(" " * int(child.get(TEXT + "c", "1")))
        elif child.tag == TEXT + "tab":
            parts.append("\t")
        else:
            parts.append(paragraph_text(child))
        parts.append(child.tail or "")
    return "".join(parts)


def row_cells(row):
    cells = []
    for cell in row:
        if cell.tag not in (TABLE + "table-cell", TABLE + "covered-table-cell"):
            continue
        text = "\n".join(paragraph_text(p) for p in cell.findall("text:p", NS))
        cells += [Cell(text, cell.get(TABLE + "formula") is not None)] * int(
            cell.get(TABLE + "number-columns-repeated", "1"))
    while cells and cells[-1].text == "" and not cells[-1].formula:
        cells.pop()  # the sheet's empty columns beyond the data
    return cells


def sheet(csv_path, charset, home):
    """The first sheet's rows (lists of Cell), without trailing empty rows."""
    out = os.path.join(home, "converted")
    os.makedirs(out, exist_ok=True)
    env = dict(os.environ, HOME=home)
    done = subprocess.run(["soffice", "--headless", "--infilter=CSV:44,34,%d,1" % charset,
                           "--convert-to", "ods", "--outdir", out, csv_path],
                          env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=240)
    ods = os.path.join(out, os.path.splitext(os.path.basename(csv_path))[0] + ".ods")
    if not os.path.exists(ods):
        raise RuntimeError("soffice converted nothing: %s%s" % (done.stdout, done.stderr))
    with zipfile.ZipFile(ods) as z:
        root = ET.fromstring(z.read("content.xml"))
    table = root.find(".//table:table", NS)
    rows = []
    for row in table.iter(TABLE + "table-row"):
        rows += [row_cells(row)] * int(row.get(TABLE + "number-rows-repeated", "1"))
    while rows and not rows[-1]:
        rows.pop()
    return rows
