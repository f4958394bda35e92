#!/usr/bin/env python3
"""Draws the economy simulator's CSV: level and currencies by day per kind of player, with the
days each feature was first used marked on the level curve.

usage: economy_chart.py CSV PNG
"""
import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

CURRENCIES = ["stones", "black_iron", "tianlingzhu", "gouyu", "xuanbing"]
COLOURS = {"idle": "tab:gray", "casual": "tab:blue", "active": "tab:red"}


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    runs = {}
    with open(argv[1], newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f):
            runs.setdefault(row["kind"], []).append(row)
    if not runs:
        print(f"{argv[1]}: no rows", file=sys.stderr)
        return 1
    panels = ["level"] + CURRENCIES
    fig, axes = plt.subplots(len(panels), 1, figsize=(10, 3 * len(panels)), sharex=True)
    for ax, what in zip(axes, panels):
        for kind, rows in runs.items():
            days = [int(r["day"]) for r in rows]
            values = [int(r[what]) for r in rows]
            ax.plot(days, values, label=kind, color=COLOURS.get(kind), marker=".")
            if what == "level":
                for d, v, r in zip(days, values, rows):
                    if r["first_used"]:
                        ax.plot([d], [v], "o", color=COLOURS.get(kind), markersize=8,
                                markerfacecolor="none")
                        n = len(r["first_used"].split(";"))
                        ax.annotate(f"+{n}", (d, v), textcoords="offset points",
                                    xytext=(4, -12), fontsize=7, color=COLOURS.get(kind))
        ax.set_ylabel(what)
        ax.grid(True, alpha=0.3)
        if what != "level":
            ax.set_yscale("symlog")
    axes[0].set_title("Level and currencies by day (circles: days a feature was first used, "
                      "+n features)")
    axes[0].legend(loc="lower right")
    axes[-1].set_xlabel("day")
    fig.tight_layout()
    fig.savefig(argv[2], dpi=80)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
