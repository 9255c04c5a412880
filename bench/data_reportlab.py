#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""bench_data's sales report made with ReportLab, as a Python program would make it: the same
words at the same places on the same Letter pages (a peer, timed against the same floor).

    data_reportlab.py DATABASE OUT.pdf

Like the Qt floor, it counts the pages for "of M" first, reading only each row's store."""

import datetime
import os
import sqlite3
import subprocess
import sys

from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

# The report's layout in pixels of the 96-ppi page (y downwards), as bench_data_floor has it.
PAGE_HEIGHT = 1056
TOP, LEFT, BOTTOM = 57.6, 57.6, 67.2
HEADER, GROUP, DETAIL, GROUP_FOOTER, PAGE_FOOTER = 70, 20, 17, 20, 20
LIMIT = PAGE_HEIGHT - BOTTOM - PAGE_FOOTER
COLUMNS = (10, 110, 210, 310, 410)
TEXT_TOP, BASELINE = 1, 10
CAPTIONS = (("Number", 48), ("Store", 32.96), ("Units", 32), ("Price", 29.92), ("Sold", 26.88))
PT = 0.75  # points to a pixel of the 96-ppi page
FONT_SIZE = 11 * PT


def font_file():
    debian = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
    if os.path.exists(debian):
        return debian
    return subprocess.run(["fc-match", "-f", "%{file}", "DejaVu Sans"], check=True, capture_output=True,
                          text=True).stdout


class Pages:
    """Breaks the pages; draws only when given a canvas."""

    def __init__(self, pdf=None, count=0):
        self.pdf, self.count, self.page, self.top = pdf, count, 0, 0.0

    def band(self, height):
        if self.page == 0 or self.top + height > LIMIT:
            if self.page > 0:
                self.end_page()
            self.start_page()
        top = self.top
        self.top += height
        return top

    def text(self, x, top, text):
        self.pdf.drawString((LEFT + x) * PT, (PAGE_HEIGHT - top - BASELINE) * PT, text)

    def start_page(self):
        self.page += 1
        self.top = TOP + HEADER
        if not self.pdf:
            return
        if self.page > 1:
            self.pdf.showPage()
        self.pdf.setFont("DejaVuSans", FONT_SIZE)
        for column, (caption, length) in zip(COLUMNS, CAPTIONS):
            self.pdf.saveState()
            self.pdf.translate((LEFT + column) * PT, (PAGE_HEIGHT - TOP - 2 - length) * PT)
            self.pdf.rotate(90)
            self.pdf.drawString(0, -BASELINE * PT, caption)
            self.pdf.restoreState()

    def end_page(self):
        if not self.pdf:
            return
        self.text(500, LIMIT + 2, "Page %d" % self.page)
        self.text(580, LIMIT + 2, "of %d" % self.count)


def count_pages(db):
    pages = Pages()
    store = None
    for (current,) in db.execute("SELECT store FROM sales ORDER BY id"):
        if store is not None and current != store:
            pages.band(GROUP_FOOTER)
        if current != store:
            pages.band(GROUP)
        pages.band(DETAIL)
        store = current
    if store is not None:
        pages.band(GROUP_FOOTER)
    return pages.page


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: data_reportlab.py DATABASE OUT.pdf")
    db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True)
    count = count_pages(db)
    font = TTFont("DejaVuSans", font_file())
    # The file's descriptor gives the face's height as Qt's does, from its horizontal header (ReportLab
    # takes the typographic one): readers that box words by it then box them alike. No glyph moves.
    font.face.seek_table("hhea")
    font.face.skip(4)
    ascender, descender = font.face.read_short(), font.face.read_short()
    em = font.face.unitsPerEm
    font.face.ascent, font.face.descent = ascender * 1000 / em, descender * 1000 / em
    pdfmetrics.registerFont(font)
    pdf = canvas.Canvas(sys.argv[2], pagesize=(612, 792), pageCompression=1)
    pages = Pages(pdf, count)
    store = None
    units_sum, price_sum, records = 0, 0.0, 0

    def footer():
        top = pages.band(GROUP_FOOTER) + TEXT_TOP
        pages.text(COLUMNS[2], top, "{:,}".format(units_sum))
        pages.text(COLUMNS[3], top, "%.2f" % (price_sum / records))

    for number, current, units, price, sold in db.execute("SELECT id, store, units, price, sold FROM sales ORDER BY id"):
        if store is not None and current != store:
            footer()
        if current != store:
            pages.text(COLUMNS[0], pages.band(GROUP) + TEXT_TOP, current)
            units_sum, price_sum, records = 0, 0.0, 0
        units_sum += units
        price_sum += price
        records += 1
        top = pages.band(DETAIL) + TEXT_TOP
        pages.text(COLUMNS[0], top, str(number))
        pages.text(COLUMNS[1], top, current)
        pages.text(COLUMNS[2], top, "{:,}".format(units))
        pages.text(COLUMNS[3], top, "%.2f" % price)
        pages.text(COLUMNS[4], top, datetime.date.fromisoformat(sold).strftime("%d.%m.%Y"))
        store = current
    if store is not None:
        footer()
    pages.end_page()
    pdf.save()


if __name__ == "__main__":
    main()
