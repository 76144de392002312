#!/usr/bin/env python3
"""Checks the documents under docs/ against themselves and against the program.

  check_docs.py html DOCS            both help documents are well formed: every element is
                                     closed in order, ids are unique, every link's anchor
                                     exists; the glossary's terms are in alphabetical order
  check_docs.py man DOCS PROGRAM     the manual page renders without a warning, and it and
                                     the manual name every option of PROGRAM --help and the
                                     same script commands, each of which PROGRAM knows
"""
import html.parser
import os
import re
import shutil
import subprocess
import sys

DOCUMENTS = ("Tonlark-EO.htm", "PianoGlossary.htm")
VOID = {"meta", "br", "img", "hr", "link", "input", "col", "wbr"}


class Document(html.parser.HTMLParser):
    """One parsed help document: its problems, ids, links, glossary terms and the first
    column of the script command table."""

    def __init__(self, name, text):
        super().__init__(convert_charrefs=True)
        self.name = name
        self.problems = []
        self.ids = set()
        self.links = []      # (line, href)
        self.terms = []      # text of each <dt>
        self.commands = []   # text of each <code> in the first cell of the command table
        self.open = []       # (tag, line)
        self.text = []       # every piece of text, for searching
        self._dt = None
        self._table_header = []
        self._in_command_table = False
        self._cell = 0
        self._code = None
        self.feed(text)
        self.close()
        for tag, line in self.open:
            self.problems.append(f"{name}:{line}: <{tag}> is never closed")

    def handle_starttag(self, tag, attrs):
        line = self.getpos()[0]
        attrs = dict(attrs)
        if "id" in attrs:
            if attrs["id"] in self.ids:
                self.problems.append(f"{self.name}:{line}: id '{attrs['id']}' given twice")
            self.ids.add(attrs["id"])
        if tag == "a" and "href" in attrs:
            self.links.append((line, attrs["href"]))
        if tag == "dt":
            self._dt = ""
        if tag == "table":
            self._table_header = []
        if tag == "tr":
            self._cell = 0
        if tag in ("td", "th"):
            self._cell += 1
        if tag == "code" and self._in_command_table and self._cell == 1:
            self._code = ""
        if tag not in VOID:
            self.open.append((tag, line))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.open.pop()

    def handle_endtag(self, tag):
        line = self.getpos()[0]
        if tag in VOID:
            return
        if not self.open or self.open[-1][0] != tag:
            expected = f"</{self.open[-1][0]}> (opened on line {self.open[-1][1]})" if self.open else "nothing"
            self.problems.append(f"{self.name}:{line}: </{tag}> where {expected} should close")
            for i in range(len(self.open) - 1, -1, -1):
                if self.open[i][0] == tag:
                    del self.open[i:]
                    break
            return
        self.open.pop()
        if tag == "dt":
            self.terms.append(" ".join(self._dt.split()))
            self._dt = None
        if tag == "code" and self._code is not None:
            self.commands.append(self._code)
            self._code = None
        if tag == "th" and len(self._table_header) == 0:
            self._table_header.append(True)
        if tag == "table":
            self._in_command_table = False

    def handle_data(self, data):
        self.text.append(data)
        if self._dt is not None:
            self._dt += data
        if self._code is not None:
            self._code += data
        if self.open and self.open[-1][0] == "th" and self._cell == 1 and data.strip() == "Command":
            self._in_command_table = True


def read_documents(docs):
    return {name: Document(name, open(os.path.join(docs, name), encoding="utf-8").read())
            for name in DOCUMENTS}


def sort_key(term):
    return [w for w in re.split(r"[^a-z0-9]+", term.lower()) if w]


def check_html(docs):
    documents = read_documents(docs)
    problems = []
    for doc in documents.values():
        problems += doc.problems
        for line, href in doc.links:
            target, _, anchor = href.partition("#")
            if re.match(r"^[a-z]+:", target):
                continue
            other = documents.get(target or doc.name)
            if other is None:
                problems.append(f"{doc.name}:{line}: link to '{target}', which is not a help document")
            elif anchor and anchor not in other.ids:
                problems.append(f"{doc.name}:{line}: link to '{href}', which has no such anchor")
    terms = documents["PianoGlossary.htm"].terms
    if not terms:
        problems.append("PianoGlossary.htm: no terms found")
    for before, after in zip(terms, terms[1:]):
        if sort_key(before) > sort_key(after):
            problems.append(f"PianoGlossary.htm: '{before}' comes before '{after}'")
    return problems


def man_commands(source):
    """The command word of each tagged paragraph of the SCRIPT COMMANDS section."""
    commands, section, lines = [], None, source.splitlines()
    for i, line in enumerate(lines):
        if line.startswith(".SH") or line.startswith(".SS"):
            section = line.split(None, 1)[1].strip().strip('"') if " " in line else ""
        elif line.startswith(".TP") and section == "SCRIPT COMMANDS" and i + 1 < len(lines):
            words = lines[i + 1].split()
            if len(words) >= 2 and words[0] in (".B", ".BI", ".BR"):
                commands.append(words[1].strip('"').replace('\\-', '-'))
    return commands


def check_man(docs, program):
    problems = []
    page = os.path.join(docs, "tonlark-eo.1")
    source = open(page, encoding="utf-8").read()
    env = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="0")
    if shutil.which("man"):
        render = subprocess.run(["man", "-l", "-Tutf8", page], capture_output=True, text=True, env=env)
    else:
        render = subprocess.run(["groff", "-man", "-Tutf8", "-P-cbou", page], capture_output=True, text=True, env=env)
    lint = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True, text=True)
    if render.returncode != 0 or render.stderr.strip() or lint.stderr.strip():
        problems.append(f"tonlark-eo.1 does not render cleanly: {render.stderr}{lint.stderr}")
    rendered = re.sub(r".\x08", "", render.stdout)
    rendered = re.sub(r"\u2010\n\s*", "", rendered)   # words hyphenated at a line's end

    usage = subprocess.run([program, "--help"], capture_output=True, text=True).stdout
    options = sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", usage)))
    if not options:
        problems.append("no options found in --help")
    manual = " ".join(read_documents(docs)["Tonlark-EO.htm"].text)
    for option in options:
        if not re.search(rf"(?<![\w-]){option}(?![\w-])", rendered):
            problems.append(f"tonlark-eo.1 does not name {option}")
        if not re.search(rf"(?<![\w-]){option}(?![\w-])", manual):
            problems.append(f"Tonlark-EO.htm does not name {option}")

    in_page = man_commands(source)
    in_manual = [c.split()[0] for c in read_documents(docs)["Tonlark-EO.htm"].commands]
    if not in_page:
        problems.append("tonlark-eo.1: no script commands found")
    if sorted(set(in_page)) != sorted(set(in_manual)):
        problems.append(f"script commands differ: manual page {sorted(set(in_page))}, "
                        f"manual {sorted(set(in_manual))}")
    for command in sorted(set(in_page) | set(in_manual)):
        run = subprocess.run([program, "--headless", "--no-audio", "--script", "-"], input=command + "\n",
                             capture_output=True, text=True, timeout=30)
        if "unknown command" in run.stderr:
            problems.append(f"the program does not know the documented command '{command}'")
    return problems


def main(argv):
    if len(argv) == 3 and argv[1] == "html":
        problems = check_html(argv[2])
    elif len(argv) == 4 and argv[1] == "man":
        problems = check_man(argv[2], argv[3])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
