"""Compares a window's _NET_WM_ICON (xprop -notype 32c output on stdin) with the icon files decoded by ImageMagick:
every size that the files hold is in the property, each pixel the same ARGB, its colour ignored where it is fully
transparent. Usage: window_icon_matches.py PNG... Exits 1 and says what differs."""
import subprocess
import sys


def icons_in_property(text):
    numbers = [int(n) for n in text.split("=", 1)[1].replace(",", " ").split()]
    icons = {}
    while len(numbers) >= 2:
        width, height = numbers[0], numbers[1]
        icons[(width, height)] = numbers[2:2 + width * height]
        numbers = numbers[2 + width * height:]
    return icons


def decoded(path):
    size = subprocess.run(["convert", path, "-format", "%w %h", "info:"], check=True, capture_output=True, text=True)
    width, height = (int(n) for n in size.stdout.split())
    raw = subprocess.run(["convert", path, "-depth", "8", "RGBA:-"], check=True, capture_output=True).stdout
    pixels = [(raw[i + 3] << 24) | (raw[i] << 16) | (raw[i + 1] << 8) | raw[i + 2] for i in range(0, len(raw), 4)]
    return (width, height), pixels


def main():
    shown = icons_in_property(sys.stdin.read())
    for path in sys.argv[1:]:
        size, expected = decoded(path)
        if size not in shown:
            sys.exit(f"no {size[0]}x{size[1]} icon in the property (it holds {sorted(shown)})")
        for index, (want, got) in enumerate(zip(expected, shown[size])):
            if want != got and (want >> 24 != 0 or got >> 24 != 0):
                sys.exit(f"{path}: pixel {index % size[0]},{index // size[0]} is {got:08x}, not {want:08x}")


main()
