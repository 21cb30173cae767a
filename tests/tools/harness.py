"""Counting of passed and failed checks for the tools' end-to-end scripts."""
import sys

counts = {"passed": 0, "failed": 0}


def check(name, ok, detail=""):
    """Records one check and prints it; `detail` is shown when it fails."""
    if ok:
        counts["passed"] += 1
        print("ok   " + name)
    else:
        counts["failed"] += 1
        print("FAIL " + name + (": " + detail if detail else ""))


def finish():
    """Prints the closing count line and exits with 1 when a check failed."""
    print("%d passed, %d failed" % (counts["passed"], counts["failed"]))
    sys.exit(1 if counts["failed"] else 0)
