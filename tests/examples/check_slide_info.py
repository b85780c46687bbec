"""Runs the example program on the SVS sample and checks what it prints and
the region it writes against what the library's own SVS test expects: the
levels and pixel size OpenSlide reports (the sample's known values where
OpenSlide is absent) and OpenSlide's pixels of the region, within 2.

  check_slide_info.py PROGRAM SLIDE WORKDIR
Exit 77 (skipped) when the sample file is absent.
"""
import os
import subprocess
import sys

X, Y, W, H = 1000, 1200, 300, 200


def expected_text(slide):
    try:
        import openslide
    except ImportError:
        # The sample's own values (see the test data's manifest).
        return ["format: ScanScope Virtual Slide (svs)", "levels: 1", "level 0: 2220 x 2967",
                "microns per pixel: 0.4990 x 0.4990"], None
    s = openslide.OpenSlide(slide)
    lines = ["format: ScanScope Virtual Slide (svs)", "levels: %d" % s.level_count]
    lines += ["level %d: %d x %d" % (i, w, h) for i, (w, h) in enumerate(s.level_dimensions)]
    mpp_x = float(s.properties[openslide.PROPERTY_NAME_MPP_X])
    mpp_y = float(s.properties[openslide.PROPERTY_NAME_MPP_Y])
    lines.append("microns per pixel: %.4f x %.4f" % (mpp_x, mpp_y))
    return lines, s.read_region((X, Y), 0, (W, H)).convert("RGB")


def main():
    program, slide, workdir = sys.argv[1:4]
    if not os.path.exists(slide):
        print("sample file absent: " + slide)
        return 77
    os.makedirs(workdir, exist_ok=True)
    png = os.path.join(workdir, "region.png")
    if os.path.exists(png):
        os.remove(png)
    run = subprocess.run([program, slide, png, str(X), str(Y), str(W), str(H)],
                         capture_output=True, text=True, check=False)
    sys.stdout.write(run.stdout)
    sys.stderr.write(run.stderr)
    if run.returncode != 0:
        print("FAIL: the program exited with %d" % run.returncode)
        return 1
    printed = run.stdout.splitlines()
    lines, theirs = expected_text(slide)
    failures = ["missing line: " + line for line in lines if line not in printed]
    if not any(line.startswith("associated: label ") for line in printed):
        failures.append("no label image listed")
    if not any(line.startswith("associated: macro ") for line in printed):
        failures.append("no macro image listed")
    if "region: %d %d %d x %d -> %s" % (X, Y, W, H, png) not in printed:
        failures.append("no region line")
    if theirs is not None:
        from PIL import Image
        ours = Image.open(png).convert("RGB")
        if ours.size != (W, H):
            failures.append("region is %dx%d, expected %dx%d" % (ours.size + (W, H)))
        else:
            worst = max(abs(a - b) for a, b in zip(ours.tobytes(), theirs.tobytes()))
            print("largest difference from OpenSlide: %d" % worst)
            if worst > 2:
                failures.append("region differs from OpenSlide's by %d" % worst)
    elif not os.path.getsize(png):
        failures.append("empty PNG")
    for failure in failures:
        print("FAIL: " + failure)
    print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
