#!/usr/bin/env python3
"""Writes the welcome window's animation, resources/images/frame_00.svg ... frame_62.svg.

A dusky room under a desktop's top bar. The lit end state fades out (frames 0-5), the pointer
comes in, clicks the lamp icon in the top bar, the panel drops open under it, the pointer
switches three lights on one after another, and each lamp in the room lights up with its
glow spreading; the last frame is the lit room with the panel open, and the loop returns to
frame 0, which is that same picture.

Run from the repository root: scripts/welcome-frames.py
"""

import math
import os

W, H = 320, 180
LAST = 62
OUT = os.path.join(os.path.dirname(__file__), "..", "resources", "images")


def clamp(x, lo=0.0, hi=1.0):
    return max(lo, min(hi, x))


def ease_in_out(t):
    t = clamp(t)
    return t * t * (3 - 2 * t)


def ease_out(t):
    t = clamp(t)
    return 1 - (1 - t) ** 3


def progress(f, start, end):
    return clamp((f - start) / float(end - start))


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    a = [int(c1[i:i + 2], 16) for i in (1, 3, 5)]
    b = [int(c2[i:i + 2], 16) for i in (1, 3, 5)]
    return "#%02x%02x%02x" % tuple(round(lerp(x, y, t)) for x, y in zip(a, b))


def n(x):
    s = ("%.2f" % x).rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def pt(p):
    return "%s,%s" % (n(p[0]), n(p[1]))


# The three lights: which panel row switches them, when, their colour and the room lamp.
LAMPS = [
    {"row": 0, "on": 36, "colour": "#ffc56e", "glow": (46, 70), "reach": 105},   # floor lamp
    {"row": 1, "on": 42, "colour": "#ffe2a0", "glow": (138, 64), "reach": 115},  # pendant
    {"row": 2, "on": 48, "colour": "#ff9a70", "glow": (186, 106), "reach": 85},  # table lamp
]

PANEL_X, PANEL_Y, PANEL_W, PANEL_H = 216, 20, 96, 110
ROW_Y = [30, 55, 80]
ICON = (268, 8)


def pill_centre(row):
    return (PANEL_X + 79, PANEL_Y + ROW_Y[row] + 7)


# Pointer path: (frame, position) keys, eased in between.
P_START = (150, 128)
P_END = (262, 150)
POINTER_KEYS = [
    (8, P_START), (22, (ICON[0] + 1, ICON[1] + 2)),
    (27, (ICON[0] + 1, ICON[1] + 2)), (35, pill_centre(0)),
    (37, pill_centre(0)), (41, pill_centre(1)),
    (43, pill_centre(1)), (47, pill_centre(2)),
    (50, pill_centre(2)), (58, P_END),
]
CLICKS = [23, 35, 41, 47]  # frames of a press
CLICK_AT = {23: (ICON[0], ICON[1]), 35: pill_centre(0), 41: pill_centre(1), 47: pill_centre(2)}


def pointer_position(f):
    if f <= POINTER_KEYS[0][0]:
        return POINTER_KEYS[0][1]
    for (f0, p0), (f1, p1) in zip(POINTER_KEYS, POINTER_KEYS[1:]):
        if f0 <= f <= f1:
            t = ease_in_out((f - f0) / float(f1 - f0))
            return (lerp(p0[0], p1[0], t), lerp(p0[1], p1[1], t))
    return POINTER_KEYS[-1][1]


def state(f):
    """Everything that changes, for frame f."""
    s = {}
    if f <= 5:
        # The end state fading away.
        k = 1 - ease_in_out(f / 5.0)
        s["open"] = k
        s["drop"] = 1.0
        s["lights"] = [k] * 3
        s["switch"] = [k > 0.5] * 3
        s["pointer"] = P_END
        s["pointer_alpha"] = clamp(1 - f / 3.0)
        s["press"] = 0
        s["ripple"] = None
        return s
    drop = ease_out(progress(f, 24, 31))
    s["drop"] = drop
    s["open"] = drop
    s["lights"] = [ease_out(progress(f, L["on"], L["on"] + 10)) for L in LAMPS]
    s["switch"] = [f >= L["on"] for L in LAMPS]
    s["pointer"] = pointer_position(f)
    s["pointer_alpha"] = ease_in_out(progress(f, 4, 8))
    s["press"] = 1 if f in CLICKS else 0
    s["ripple"] = None
    for c in CLICKS:
        if c <= f <= c + 6:
            s["ripple"] = (CLICK_AT[c], (f - c) / 6.0)
    s["highlight"] = 1.0 if f >= 23 else 0.0
    return s


def frame(f):
    s = state(f)
    lights = s["lights"]
    ambient = sum(lights) / 3.0
    out = []
    a = out.append
    a('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
      % (W, H, W, H))
    a("<defs>")
    a('<linearGradient id="wall" x1="0" y1="0" x2="0" y2="1">'
      '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
      % (mix("#1b2040", "#3a2b3a", ambient * 0.8), mix("#2d3158", "#5a3f43", ambient * 0.8)))
    for i, L in enumerate(LAMPS):
        if lights[i] <= 0.01:
            continue
        a('<radialGradient id="g%d" cx="0.5" cy="0.5" r="0.5">'
          '<stop offset="0" stop-color="%s" stop-opacity="%s"/>'
          '<stop offset="0.35" stop-color="%s" stop-opacity="%s"/>'
          '<stop offset="1" stop-color="%s" stop-opacity="0"/></radialGradient>'
          % (i, L["colour"], n(0.75 * lights[i]), L["colour"], n(0.22 * lights[i]), L["colour"]))
        a('<linearGradient id="c%d" x1="0" y1="0" x2="0" y2="1">'
          '<stop offset="0" stop-color="%s" stop-opacity="%s"/>'
          '<stop offset="1" stop-color="%s" stop-opacity="0"/></linearGradient>'
          % (i, L["colour"], n(0.38 * lights[i]), L["colour"]))
    a('<radialGradient id="vig" cx="0.5" cy="0.55" r="0.75">'
      '<stop offset="0.6" stop-color="#000" stop-opacity="0"/>'
      '<stop offset="1" stop-color="#000" stop-opacity="0.45"/></radialGradient>')
    a("</defs>")

    # Room: wall, floor, skirting, a picture on the wall.
    a('<rect width="320" height="180" fill="url(#wall)"/>')
    a('<rect y="150" width="320" height="30" fill="%s"/>' % mix("#14162a", "#3a2a2a", ambient))
    a('<rect y="149.5" width="320" height="1.2" fill="%s"/>' % mix("#2c3050", "#6a4a40", ambient))
    a('<rect x="76" y="72" width="34" height="24" rx="1.5" fill="%s" stroke="%s" stroke-width="1.4"/>'
      % (mix("#262a4a", "#6b4f55", ambient), mix("#3d4268", "#9a7560", ambient)))
    a('<path d="M79 93 L88 83 L94 89 L99 84 L107 93 Z" fill="%s"/>'
      % mix("#33385c", "#b08a6a", ambient))

    # Light cones, then the glows (under the lamps).
    cones = [
        [(30, 78), (62, 78), (98, 150), (-6, 150)],
        [(124, 62), (152, 62), (180, 150), (96, 150)],
        [(176, 112), (196, 112), (206, 128), (166, 128)],
    ]
    for i, poly in enumerate(cones):
        if lights[i] > 0.01:
            a('<polygon points="%s" fill="url(#c%d)"/>' % (" ".join(pt(p) for p in poly), i))
    for i, L in enumerate(LAMPS):
        if lights[i] > 0.01:
            r = 22 + L["reach"] * ease_out(lights[i])
            cx, cy = L["glow"]
            a('<circle cx="%s" cy="%s" r="%s" fill="url(#g%d)"/>' % (n(cx), n(cy), n(r), i))

    dark = "#0c0d18"
    # Floor lamp.
    shade0 = mix("#3b3f60", "#ffe7b8", lights[0])
    a('<ellipse cx="46" cy="150" rx="11" ry="2.4" fill="%s"/>' % dark)
    a('<rect x="45.2" y="77" width="1.6" height="73" fill="%s"/>' % dark)
    a('<polygon points="34,54 58,54 64,78 28,78" fill="%s" stroke="%s" stroke-width="0.8"/>'
      % (shade0, dark))
    # Pendant.
    a('<rect x="137.4" y="16" width="1.2" height="31" fill="%s"/>' % dark)
    a('<path d="M122 62 Q122 46.5 138 46.5 Q154 46.5 154 62 Z" fill="%s" stroke="%s" stroke-width="0.8"/>'
      % (mix("#3a3d5c", "#8a6a58", lights[1]), dark))
    a('<circle cx="138" cy="63.5" r="3.4" fill="%s"/>' % mix("#4d5273", "#fff6dc", lights[1]))
    # Side table and its lamp.
    a('<rect x="168" y="128" width="36" height="3" rx="1" fill="%s"/>' % dark)
    a('<rect x="171" y="131" width="1.8" height="19" fill="%s"/>' % dark)
    a('<rect x="199.2" y="131" width="1.8" height="19" fill="%s"/>' % dark)
    a('<ellipse cx="186" cy="127.2" rx="6" ry="1.5" fill="%s"/>' % dark)
    a('<rect x="185.3" y="112" width="1.4" height="15" fill="%s"/>' % dark)
    a('<polygon points="179,97 193,97 197.5,112 174.5,112" fill="%s" stroke="%s" stroke-width="0.8"/>'
      % (mix("#3b3f60", "#ffc2a6", lights[2]), dark))

    # A warm wash over the room as it fills with light, and the vignette.
    if ambient > 0.01:
        a('<rect width="320" height="180" fill="#ff9a4a" opacity="%s"/>' % n(0.08 * ambient))
    a('<rect width="320" height="180" fill="url(#vig)"/>')

    # Top bar with its items and our lamp icon.
    a('<rect width="320" height="16" fill="#0a0b12" opacity="0.92"/>')
    a('<rect x="8" y="6" width="26" height="4" rx="2" fill="#fff" opacity="0.5"/>')
    a('<rect x="142" y="6" width="36" height="4" rx="2" fill="#fff" opacity="0.75"/>')
    highlight = s.get("highlight", 0.0) if f > 5 else s["open"]
    if highlight > 0.01:
        a('<rect x="259" y="1.5" width="18" height="13" rx="4" fill="#fff" opacity="%s"/>'
          % n(0.2 * highlight))
    a('<path d="M232 10.5 a5 5 0 0 1 8 0 M234 12 a2.6 2.6 0 0 1 4 0" fill="none" stroke="#fff" '
      'stroke-width="1.1" stroke-linecap="round" opacity="0.6"/>')
    a('<path d="M246 7 h2 l3 -2.2 v7.4 l-3 -2.2 h-2 Z" fill="#fff" opacity="0.6"/>')
    # The lamp icon: a bulb over its screw base.
    a('<circle cx="268" cy="6.6" r="3.3" fill="#fff" opacity="0.95"/>')
    a('<rect x="266.3" y="9.4" width="3.4" height="1.4" rx="0.5" fill="#fff" opacity="0.95"/>')
    a('<rect x="266.8" y="11.2" width="2.4" height="1.2" rx="0.5" fill="#fff" opacity="0.95"/>')
    a('<rect x="284" y="5.5" width="11" height="5.5" rx="1.2" fill="none" stroke="#fff" '
      'stroke-width="0.9" opacity="0.6"/>')
    a('<rect x="285.5" y="7" width="7" height="2.5" rx="0.5" fill="#fff" opacity="0.6"/>')
    a('<circle cx="306" cy="8.2" r="2.4" fill="none" stroke="#fff" stroke-width="0.9" opacity="0.6"/>')

    # The panel.
    openness = s["open"]
    if openness > 0.01:
        drop = s["drop"]
        dy = -10 * (1 - drop)
        sy = lerp(0.9, 1.0, drop)
        a('<g opacity="%s" transform="translate(%s %s) scale(1 %s)">'
          % (n(openness), n(PANEL_X), n(PANEL_Y + dy), n(sy)))
        a('<rect x="-2" y="1" width="%d" height="%d" rx="9" fill="#000" opacity="0.18"/>'
          % (PANEL_W + 4, PANEL_H + 4))
        a('<rect x="-1" y="0.5" width="%d" height="%d" rx="8" fill="#000" opacity="0.25"/>'
          % (PANEL_W + 2, PANEL_H + 2))
        a('<rect width="%d" height="%d" rx="7" fill="#1a1a1a" opacity="0.97"/>' % (PANEL_W, PANEL_H))
        a('<rect x="8" y="5.5" width="34" height="3.5" rx="1.7" fill="#e6e6e6" opacity="0.85"/>')
        a('<circle cx="86" cy="7.2" r="2.6" fill="none" stroke="#bbb" stroke-width="1.2"/>')
        a('<rect y="14" width="%d" height="0.6" fill="#fff" opacity="0.12"/>' % PANEL_W)
        a('<rect x="16" y="19" width="22" height="3" rx="1.5" fill="#e6e6e6"/>')
        a('<rect x="58" y="19" width="20" height="3" rx="1.5" fill="#666"/>')
        for row, y0 in enumerate(ROW_Y):
            L = LAMPS[row]
            lit = lights[row]
            on = s["switch"][row]
            a('<rect x="4" y="%s" width="88" height="22" rx="4" fill="#fff" opacity="0.04"/>' % n(y0 - 1))
            a('<circle cx="12" cy="%s" r="3.6" fill="%s"/>'
              % (n(y0 + 6), mix("#4a4a4a", L["colour"], lit)))
            a('<rect x="20" y="%s" width="%d" height="3.2" rx="1.6" fill="#d0d0d0" opacity="0.85"/>'
              % (n(y0 + 4.5), 30 + 6 * row % 11))
            a('<rect x="70" y="%s" width="18" height="8" rx="3" fill="%s"/>'
              % (n(y0 + 3), "#ffbf00" if on else "#333"))
            a('<rect x="%s" y="%s" width="6" height="2.2" rx="1" fill="%s"/>'
              % (n(76), n(y0 + 5.9), "#000" if on else "#bbb"))
            a('<rect x="8" y="%s" width="80" height="3" rx="1.5" fill="#3a3a3a"/>' % n(y0 + 14))
            if lit > 0.01:
                a('<rect x="8" y="%s" width="%s" height="3" rx="1.5" fill="%s"/>'
                  % (n(y0 + 14), n(max(3, 80 * (0.55 + 0.2 * row) * lit)), L["colour"]))
        a("</g>")

    # Click ripple.
    if s["ripple"]:
        (cx, cy), t = s["ripple"]
        a('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="#fff" stroke-width="1.2" opacity="%s"/>'
          % (n(cx), n(cy), n(3 + 11 * ease_out(t)), n(0.7 * (1 - t))))

    # The pointer, its tip at the position.
    if s["pointer_alpha"] > 0.01:
        px, py = s["pointer"]
        scale = 0.88 if s["press"] else 1.0
        a('<g transform="translate(%s %s) scale(%s)" opacity="%s">'
          % (n(px), n(py), n(scale), n(s["pointer_alpha"])))
        a('<path d="M0.6 1.4 L0.6 13 L3.6 10.2 L5.8 14.9 L7.9 13.9 L5.7 9.3 L9.7 9.3 Z" fill="#000" opacity="0.3"/>')
        a('<path d="M0 0 L0 11.6 L3 8.8 L5.2 13.5 L7.3 12.5 L5.1 7.9 L9.1 7.9 Z" fill="#fff" '
          'stroke="#111" stroke-width="0.9" stroke-linejoin="round"/>')
        a("</g>")

    a("</svg>")
    return "\n".join(out) + "\n"


def main():
    for f in range(LAST + 1):
        with open(os.path.join(OUT, "frame_%02d.svg" % f), "w") as fh:
            fh.write(frame(f))


if __name__ == "__main__":
    main()
