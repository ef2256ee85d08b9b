"""The marked blocks of a results page that the summary scripts fill: each begins with a line
<!-- TOOL: NAME --> and ends at <!-- /TOOL -->, and its body is the table NAME."""

import re


def block_pattern(tool):
    """The blocks of one summary script: groups 1 and 4 the marks, 2 the table's name, 3 the body."""
    return re.compile(r"(<!-- %s: ([a-z-]+) -->\n)(.*?)(<!-- /%s -->)" % (tool, tool), re.S)


def fill_blocks(pattern, page, table):
    """The page with each block's body replaced by table(NAME)."""
    return pattern.sub(lambda match: match.group(1) + table(match.group(2)) + match.group(4), page)


def read_page(path, error):
    """The page's text; a clear `error` when it cannot be read."""
    try:
        with open(path, encoding="utf-8") as handle:
            return handle.read()
    except (OSError, UnicodeDecodeError) as failure:
        raise error("cannot read %s: %s" % (path, failure)) from None
