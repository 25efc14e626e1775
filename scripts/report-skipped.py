#!/usr/bin/env python3
"""Names every test that did not run, with the reason it gave, from CTest's JUnit reports.

    python3 scripts/report-skipped.py build/ctest-results.xml [MORE.xml ...]

A test that CTest skipped (a skip expression in its output, or its skip exit status) is named
with the reason its output gives. A GoogleTest case that skipped itself inside a binary that
CTest counts as passed is named too, as "TEST: SUITE.CASE", so that no skipped check ever
reads as a passed one. Prints one summary line and, below it, one line per skip. Always exits
0: a skip is reported, not failed.
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

# GoogleTest's report of one skip: "FILE:LINE: Skipped", the message, then the case's name.
GTEST_SKIP = re.compile(r"^[^\n]*: Skipped\n(.*?)^\[  SKIPPED \] (\S+) \(", re.M | re.S)


def reason_of(output, fallback):
    """The first line of the message that explains the skip, or the last line of output."""
    found = GTEST_SKIP.search(output)
    if found and found.group(1).strip():
        return found.group(1).strip().splitlines()[0]
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    return lines[-1] if lines else fallback


def skips_in(report):
    for case in ElementTree.parse(report).getroot().iter("testcase"):
        name = case.get("name")
        output = case.findtext("system-out") or ""
        skipped = case.find("skipped")
        if case.get("status") == "notrun" and skipped is not None:
            yield name, reason_of(output, skipped.get("message", ""))
        else:
            for message, inner in GTEST_SKIP.findall(output):
                text = message.strip().splitlines()[0] if message.strip() else "no reason given"
                yield f"{name}: {inner}", text


def main(reports):
    skips = []
    for report in reports:
        try:
            skips.extend(skips_in(report))
        except (OSError, ElementTree.ParseError) as error:
            # A run that ended before CTest wrote its report has failed already; say so here.
            skips.append((report, f"no report to read ({error})"))
    if not skips:
        print("Skipped tests: none")
        return 0
    print(f"Skipped tests, not passed ({len(skips)}):")
    for name, reason in skips:
        print(f"  {name}: {reason}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
