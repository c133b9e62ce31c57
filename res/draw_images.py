#!/usr/bin/env python3
"""Draws the program's toolbar images, icons and cursors.

Each picture is written as an SVG file (icons/*.svg, cursors/*.svg) and
rendered to the PNG file beside it with ImageMagick's `convert`; the PNG
files are what the program loads. Run from anywhere:  python3 res/draw_images.py
"""

import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

INK = "#202020"
BLUE = "#1f5fbf"
RED = "#c03030"
GREEN = "#2f8f2f"
YELLOW = "#e8c020"
PAPER = "#ffffff"
GREY = "#9a9a9a"


def svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
            f'viewBox="0 0 {w} {h}" shape-rendering="crispEdges">{body}</svg>\n')


def line(x1, y1, x2, y2, c=INK, w=1):
    return f'<line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}" stroke="{c}" stroke-width="{w}"/>'


def rect(x, y, w, h, fill="none", c=INK, sw=1):
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{fill}" stroke="{c}" stroke-width="{sw}"/>'


def poly(points, fill="none", c=INK, sw=1, closed=True):
    tag = "polygon" if closed else "polyline"
    pts = " ".join(f"{x},{y}" for x, y in points)
    return f'<{tag} points="{pts}" fill="{fill}" stroke="{c}" stroke-width="{sw}"/>'


def circle(cx, cy, r, fill="none", c=INK, sw=1):
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}" stroke="{c}" stroke-width="{sw}"/>'


def text(x, y, s, size=9, c=INK, weight="bold"):
    return (f'<text x="{x}" y="{y}" font-family="DejaVu Sans, sans-serif" font-size="{size}" '
            f'font-weight="{weight}" fill="{c}" shape-rendering="auto">{s}</text>')


# --- Small shapes shared by several pictures (21 x 21 unless stated) ---------------------

def cube(x, y, s, c=INK):
    d = s // 3
    return (rect(x, y + d, s, s, fill=PAPER, c=c) +
            poly([(x, y + d), (x + d, y), (x + s + d, y), (x + s, y + d)], fill="#dde6f5", c=c) +
            poly([(x + s, y + d), (x + s + d, y), (x + s + d, y + s), (x + s, y + s + d)], fill="#b8c8e8", c=c))


def lens(cx, cy, r):
    return circle(cx, cy, r, fill="#dff0ff") + line(cx + r - 1, cy + r - 1, cx + r + 5, cy + r + 5, w=3)


def bulb(cx, cy):
    return (circle(cx, cy, 4.5, fill=YELLOW) + rect(cx - 2, cy + 4, 4, 3, fill=GREY) +
            line(cx - 7, cy, cx - 5.5, cy) + line(cx + 5.5, cy, cx + 7, cy) + line(cx, cy - 7, cx, cy - 5.5))


def camera(x, y):
    return (rect(x, y + 2, 10, 7, fill="#555555") + poly([(x + 10, y + 5), (x + 14, y + 2), (x + 14, y + 9)], fill="#555555") +
            circle(x + 3, y, 2, fill=PAPER) + circle(x + 7, y, 2, fill=PAPER))


def arrow_right(x, y, c=INK):
    return poly([(x, y - 3), (x + 4, y), (x, y + 3)], fill=c, c=c)


def plus(cx, cy, c=GREEN):
    return line(cx - 3, cy, cx + 3, cy, c=c, w=2) + line(cx, cy - 3, cx, cy + 3, c=c, w=2)


def cross(cx, cy, c=RED):
    return line(cx - 3, cy - 3, cx + 3, cy + 3, c=c, w=2) + line(cx - 3, cy + 3, cx + 3, cy - 3, c=c, w=2)


def move_arrows(cx, cy, r, c=INK):
    return (line(cx - r, cy, cx + r, cy, c=c) + line(cx, cy - r, cx, cy + r, c=c) +
            poly([(cx - r, cy), (cx - r + 3, cy - 2), (cx - r + 3, cy + 2)], fill=c, c=c) +
            poly([(cx + r, cy), (cx + r - 3, cy - 2), (cx + r - 3, cy + 2)], fill=c, c=c) +
            poly([(cx, cy - r), (cx - 2, cy - r + 3), (cx + 2, cy - r + 3)], fill=c, c=c) +
            poly([(cx, cy + r), (cx - 2, cy + r - 3), (cx + 2, cy + r - 3)], fill=c, c=c))


def path_curve(c=BLUE):
    return f'<path d="M2,17 C6,4 12,18 19,5" fill="none" stroke="{c}" stroke-width="1.5" shape-rendering="auto"/>'


def page(x, y, w, h):
    f = 3
    return poly([(x, y), (x + w - f, y), (x + w, y + f), (x + w, y + h), (x, y + h)], fill=PAPER)


# --- File toolbar: 16 x 15 ---------------------------------------------------------------

FILE = {
    "file_new": page(3, 1, 10, 13),
    "file_open": poly([(1, 4), (6, 4), (7, 5), (13, 5), (13, 13), (1, 13)], fill=YELLOW) +
                 poly([(3, 8), (15, 8), (13, 13), (1, 13)], fill="#f5dc70"),
    "file_save": rect(1.5, 1.5, 12, 12, fill=BLUE) + rect(4, 2, 7, 4, fill=PAPER) + rect(4, 9, 7, 4, fill=GREY),
    "file_render_swf": rect(1.5, 2.5, 13, 10, fill="#c02020", c="#801010") + text(2, 11, "F", 9, PAPER),
    "file_render_jpeg": rect(1.5, 2.5, 13, 10, fill="#e0f0ff") + poly([(2, 12), (6, 6), (9, 10), (11, 8), (14, 12)], fill=GREEN, c=GREEN) + circle(11, 5, 1.5, fill=YELLOW, c=YELLOW),
    "file_about": circle(8, 7.5, 6, fill=BLUE, c=BLUE) + text(6, 12, "?", 10, PAPER),
}

# --- View toolbar: 21 x 21 ---------------------------------------------------------------

VIEW = {
    "view_pan": move_arrows(10.5, 10.5, 8),
    "view_zoom": lens(8, 8, 5.5) + plus(8, 8, INK),
    "view_zoom_window": f'<rect x="2.5" y="2.5" width="12" height="10" fill="none" stroke="{INK}" stroke-dasharray="2,1"/>' + lens(13, 12, 3.5),
    "view_fit_scene": rect(2.5, 2.5, 16, 16) + cube(6, 7, 7) +
                      line(3, 3, 6, 6) + line(18, 3, 15, 6) + line(3, 18, 6, 15) + line(18, 18, 15, 15),
    "view_reset": f'<path d="M16,6 A6.5,6.5 0 1 0 17,12" fill="none" stroke="{INK}" stroke-width="2" shape-rendering="auto"/>' +
                  poly([(13, 3), (18, 3), (18, 8)], fill=INK),
    "view_grid": "".join(line(2 + 4 * i, 2, 2 + 4 * i, 19, GREY) + line(2, 2 + 4 * i, 19, 2 + 4 * i, GREY) for i in range(5)) +
                 line(10, 2, 10, 19, RED) + line(2, 10, 19, 10, RED),
    "view_path_tag": path_curve() + rect(1, 15, 3, 3, fill=RED, c=RED) + rect(9, 10, 3, 3, fill=RED, c=RED) + rect(17, 3, 3, 3, fill=GREEN, c=GREEN),
    "view_top": rect(2.5, 2.5, 16, 16, fill=PAPER) + text(6, 15, "T", 11),
    "view_left": rect(2.5, 2.5, 16, 16, fill=PAPER) + text(6, 15, "L", 11),
    "view_front": rect(2.5, 2.5, 16, 16, fill=PAPER) + text(6, 15, "F", 11),
    "view_perspective": poly([(2, 18), (19, 18), (14, 6), (7, 6)], fill="#e6eefa") + line(7, 6, 2, 18) + line(14, 6, 19, 18) + text(7, 16, "P", 9),
    "view_camera": camera(3, 8),
    "view_play": poly([(6, 4), (17, 10.5), (6, 17)], fill=GREEN, c="#1f5f1f"),
    # Back to the start: a bar and two arrow heads; one frame back has one.
    "view_first_frame": rect(3, 5, 2, 11, fill=INK) + poly([(11, 5), (5, 10.5), (11, 16)], fill=INK) +
                        poly([(18, 5), (12, 10.5), (18, 16)], fill=INK),
    "view_next_frame": poly([(5, 5), (14, 10.5), (5, 16)], fill=INK) + rect(15, 5, 2, 11, fill=INK),
    "view_previous_frame": rect(4, 5, 2, 11, fill=INK) + poly([(16, 5), (7, 10.5), (16, 16)], fill=INK),
}

# --- Edit toolbar: 21 x 21 ---------------------------------------------------------------

EDIT = {
    "edit_add_light": bulb(9, 9) + plus(16, 16),
    "edit_move_light": bulb(8, 8) + move_arrows(15, 15, 5, BLUE),
    "edit_add_camera": path_curve() + camera(1, 2) + plus(17, 16),
    "edit_move_camera_key": path_curve() + rect(9, 9, 4, 4, fill=RED, c=RED) + move_arrows(11, 11, 8, INK),
    "edit_delete_camera": camera(2, 5) + cross(15, 15),
    "edit_edit_camera_key": path_curve() + rect(9, 9, 4, 4, fill=RED, c=RED) + line(13, 17, 19, 11, w=2),
    "edit_background_color": rect(2.5, 2.5, 16, 16, fill="#efffff") + rect(5.5, 5.5, 10, 10, fill="#7fbfff"),
    "edit_scene_parameter": rect(2.5, 3.5, 16, 14, fill=PAPER) + line(5, 8, 16, 8) + line(5, 11, 16, 11) + line(5, 14, 12, 14) + rect(13, 6, 2, 4, fill=BLUE),
    "edit_select_camera": camera(3, 6) + poly([(12, 11), (19, 18), (15, 18), (13, 21)], fill=PAPER),
    "edit_render_preview": rect(2.5, 2.5, 16, 16, fill=PAPER) + poly([(5, 15), (9, 6), (13, 13), (16, 7)], c=INK, closed=False),
    "edit_line_preview": rect(2.5, 2.5, 16, 16, fill=PAPER) + line(5, 15, 16, 6) + line(5, 6, 11, 15, RED),
    "edit_preview_stroke": rect(2.5, 2.5, 16, 16, fill=PAPER) + "".join(line(4 + 3 * i, 16, 7 + 3 * i, 5, "#8a6a4a") for i in range(4)),
    "edit_render_swf": rect(2.5, 3.5, 16, 14, fill="#c02020", c="#801010") + text(5, 15, "F", 11, PAPER),
    "edit_property": cube(3, 5, 8) + rect(12.5, 10.5, 7, 8, fill=PAPER) + line(14, 13, 18, 13) + line(14, 16, 18, 16),
    "edit_delete": cube(2, 5, 8) + cross(16, 15),
    "edit_move_object": cube(2, 6, 7) + move_arrows(14, 13, 6, BLUE),
    "edit_rotate_object": cube(4, 7, 7) + f'<path d="M3,6 A8,8 0 0 1 18,6" fill="none" stroke="{BLUE}" stroke-width="1.5" shape-rendering="auto"/>' + poly([(16, 3), (19, 7), (15, 8)], fill=BLUE, c=BLUE),
    "edit_scale_object": rect(2.5, 8.5, 10, 10, fill=PAPER) + rect(2.5, 13.5, 5, 5, fill="#b8c8e8") + line(9, 12, 18, 3, BLUE, 1.5) + poly([(18, 3), (13, 4), (17, 8)], fill=BLUE, c=BLUE),
}

# --- Program and document icons: 48 x 48 -----------------------------------------------

ICONS = {
    "app": f'<rect x="1" y="1" width="46" height="46" rx="6" fill="#2f4f7f"/>' +
           poly([(8, 34), (20, 12), (28, 26), (40, 8)], c=PAPER, sw=3, closed=False) +
           line(8, 40, 40, 40, YELLOW, 3),
    "document": poly([(8, 2), (32, 2), (40, 10), (40, 46), (8, 46)], fill=PAPER) +
                poly([(32, 2), (32, 10), (40, 10)], fill="#dddddd") +
                poly([(13, 36), (20, 20), (26, 30), (34, 16)], c="#2f4f7f", sw=2.5, closed=False),
}

# --- Cursors: 32 x 32, hot spots in res/ResourceScript.cpp -------------------------------

def pointer(x=2, y=2):
    return poly([(x, y), (x, y + 16), (x + 4, y + 12), (x + 7, y + 19), (x + 9, y + 18), (x + 6, y + 11), (x + 11, y + 11)], fill=PAPER, c="#000000")


CURSORS = {
    "zoom": circle(12, 12, 8, fill="#dff0ff", c="#000000", sw=2) + line(18, 18, 28, 28, "#000000", 4) + plus(12, 12, "#000000"),
    "pan": move_arrows(16, 16, 13, "#000000") + circle(16, 16, 3, fill=PAPER, c="#000000"),
    "delete": pointer() + cross(22, 22) + cross(22, 22),
    "move": move_arrows(16, 16, 13, "#000000"),
    "hand": f'<path d="M9,2 h4 v10 h3 v-2 h3 v2 h3 v-1 h3 v3 h2 v10 l-3,6 h-12 l-6,-10 v-3 h3 l3,3 z" fill="{PAPER}" stroke="#000000" stroke-width="1.5" shape-rendering="auto"/>',
    "zoom_window": pointer() + f'<rect x="14.5" y="14.5" width="14" height="10" fill="none" stroke="#000000" stroke-dasharray="2,2"/>',
    "rotate": f'<path d="M6,16 A10,10 0 1 1 16,26" fill="none" stroke="#000000" stroke-width="2.5" shape-rendering="auto"/>' + poly([(12, 22), (18, 26), (12, 30)], fill="#000000", c="#000000") + circle(16, 16, 1.5, fill="#000000", c="#000000"),
    "edit_camera_key": pointer() + rect(18, 18, 6, 6, fill=RED, c="#000000"),
    "no_tool": pointer(),
    "add_light": pointer() + circle(23, 21, 5, fill=YELLOW, c="#000000") + plus(23, 21, "#000000"),
    "scale": rect(4.5, 12.5, 15, 15, fill=PAPER, c="#000000") + line(12, 20, 28, 4, "#000000", 2) + poly([(28, 4), (20, 5), (27, 12)], fill="#000000", c="#000000"),
    "move_light": pointer() + circle(23, 22, 5, fill=YELLOW, c="#000000") + move_arrows(23, 22, 8, "#000000"),
}


def write_all():
    groups = [
        ("icons", FILE, 16, 15),
        ("icons", VIEW, 21, 21),
        ("icons", EDIT, 21, 21),
        ("icons", ICONS, 48, 48),
        ("cursors", CURSORS, 32, 32),
    ]
    for folder, pictures, w, h in groups:
        os.makedirs(os.path.join(HERE, folder), exist_ok=True)
        for name, body in pictures.items():
            base = os.path.join(HERE, folder, name)
            with open(base + ".svg", "w") as f:
                f.write(svg(w, h, body))
            subprocess.run(["convert", "-background", "none", base + ".svg",
                            "-define", "png:exclude-chunks=date,time", "-strip", base + ".png"],
                           check=True)


if __name__ == "__main__":
    write_all()
