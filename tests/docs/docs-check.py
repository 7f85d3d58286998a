#!/usr/bin/env python3
"""Keeps the documents in docs/ true to the product.

  docs-check.py members REFERENCE -- COMMAND...
      COMMAND prints the embedded type library (tlbdump); every member table
      and the GUID table of REFERENCE must agree with it, in both directions.
  docs-check.py outcomes REFERENCE -- COMMAND...
      COMMAND (docs_outcomes) prints the Diagnostic texts, identity texts and
      port conditions the component produces; the reference's tables must
      list each of them, and every Diagnostic text and condition of the
      reference must be produced.
  docs-check.py examples [options] DOC...
      runs every fenced example of each DOC (JScript and VBScript under
      cscript, C++ compiled and run) against the simulator with the fixture it
      names (default "office"), and compares its output with the ```output
      block that follows it ("..." in a line matches any text). A script
      must run to its end, or end with the exit code N of ```output exit=N.
      Fixtures are ```fixture NAME blocks of the documents given.

  docs-check.py files ROOT DOC...
      every repository path a DOC names in a code span (`ports/Text.h`,
      `shell/ModuleHeap` for its .h and .cpp) exists under ROOT, and every
      link of a DOC to a page or a heading (`[x](reference.md#threading)`)
      finds it.
  docs-check.py pages DOC...
      the reader's pages speak to a Windows reader: outside HTML comments
      they mention neither the test host nor the harness (see FOR_BUILDERS).

Fenced blocks: js, vbscript and cpp are examples and need an output block;
fixture and text blocks are data; a block of any other language, or one
marked "norun", must follow a marker that says why it is not run: the hidden
<!-- not run: WHY --> (or, in a developer's page, a line "Not run here: WHY").
An output block shows what Windows shows; where the test host prints other
lines (its logon stand-in, its account names), a hidden
<!-- output on the test host: ... --> right after the output block gives them,
and the run is compared with those; the two may differ only where a text of
the reference's tables (--texts-from) or an account name stands.

The member entries of the reference (### Class.Member, one per member of the
type library) are checked by "members" too: the sub-sections in their order,
a syntax for both languages that matches the member's kind and parameters,
each parameter described, the Diagnostic texts and error numbers they name
known to the reference's tables, and an example that uses the member.
Every failure names the document and line, what was expected and what came.
"""
import argparse
import difflib
import os
import re
import shutil
import subprocess
import sys

EXAMPLE_LANGUAGES = {"js": "js", "vbscript": "vbs", "cpp": "cpp"}
DATA_LANGUAGES = {"fixture", "text", "output"}
NOT_RUN_NOTE = "Not run here:"
NOT_RUN_MARKER = "not run:"
HOST_OUTPUT_MARKER = "output on the test host:"
END_MARKER = "--- end of example ---"
END_STATEMENT = {"js": 'WScript.Echo("%s");' % END_MARKER, "vbs": 'WScript.Echo "%s"' % END_MARKER}

failures = []


def fail(where, message):
    failures.append("%s: %s" % (where, message))
    print("FAIL: %s: %s" % (where, message))


def finish(what):
    if failures:
        print("FAIL: %d problem(s) in %s" % (len(failures), what))
        return 1
    print("docs: %s agree with the product" % what)
    return 0


# ---------------------------------------------------------------- markdown

class Block:
    def __init__(self, path, line, info, text, before):
        self.path, self.line, self.text, self.before = path, line, text, before
        words = info.split()
        self.language = words[0] if words else ""
        self.words = words[1:]
        self.options = dict(w.split("=", 1) for w in self.words if "=" in w)
        self.output = None
        self.host_output = None

    @property
    def where(self):
        return "%s:%d" % (os.path.basename(self.path), self.line)


def read_blocks(path):
    """The fenced blocks of a document, each output block joined to the
    example right before it."""
    blocks, lines = [], open(path, encoding="utf-8").read().split("\n")
    i, previous, last_text = 0, None, []
    while i < len(lines):
        if lines[i].startswith("<!--"):
            start, comment = i + 1, [lines[i][4:]]
            while "-->" not in comment[-1] and i + 1 < len(lines):
                i += 1
                comment.append(lines[i])
            comment[-1] = comment[-1].split("-->")[0]
            marker = "\n".join(comment).strip()
            if marker.startswith(HOST_OUTPUT_MARKER):
                if previous is None or previous.language != "output":
                    fail("%s:%d" % (os.path.basename(path), start), "a test-host output must follow an output block directly")
                else:
                    blocks[-1].host_output = marker[len(HOST_OUTPUT_MARKER):].strip("\n") + "\n"
            else:
                last_text.append("<!-- %s -->" % marker)
            i += 1
            continue
        if lines[i].startswith("```"):
            start, info, body = i + 1, lines[i][3:].strip(), []
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                body.append(lines[i])
                i += 1
            block = Block(path, start, info, "\n".join(body) + "\n", list(last_text))
            if block.language == "output":
                if previous is None or previous.language not in EXAMPLE_LANGUAGES or previous.output is not None:
                    fail(block.where, "an output block must follow an example directly")
                else:
                    previous.output = block
            else:
                blocks.append(block)
            previous, last_text = block, []
        elif lines[i].strip():
            previous = None
            last_text.append(lines[i])
        i += 1
    return blocks


def tables_under(path, heading):
    """The tables in the section of `heading` (up to the next heading of the
    same or a higher level): lists of rows, each a list of cells."""
    lines = open(path, encoding="utf-8").read().split("\n")
    level = len(heading) - len(heading.lstrip("#"))
    tables, current, inside = [], None, False
    for line in lines:
        m = re.match(r"(#+) ", line)
        if m:
            if inside and len(m.group(1)) <= level:
                break
            inside = inside or line.strip() == heading
            continue
        if not inside:
            continue
        if line.startswith("|"):
            cells = [c.strip() for c in line.strip().strip("|").split("|")]
            if current is None:
                current = []
                tables.append(current)
            if not all(re.fullmatch(r":?-+:?", c) for c in cells):
                current.append(cells)
        else:
            current = None
    if not inside:
        fail(os.path.basename(path), "no section %r" % heading)
    return tables


def code_spans(cell):
    return re.findall(r"`([^`]*)`", cell)


def plain(cell):
    return cell.replace("`", "").strip()


def run(command, **kwargs):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kwargs)
    return result.returncode, result.stdout.decode("utf-8", "replace").replace("\r", "")


# ---------------------------------------------------------------- members

TYPE_NAMES = {"VT_I4": "Long", "VT_BSTR": "String", "VT_VARIANT": "Variant", "VT_UNKNOWN": "IUnknown", "VT_VOID": ""}
KIND_NAMES = {("get",): "property get", ("get", "put"): "property get/put", ("put",): "property put", ("func",): "method"}
INVOKE_KINDS = {"INVOKE_PROPERTYGET": "get", "INVOKE_PROPERTYPUT": "put", "INVOKE_FUNC": "func"}


def type_name(vt):
    return TYPE_NAMES.get(vt, vt)


def parse_dump(text):
    """Interfaces (dispatch views) with their members in order, and the GUIDs."""
    interfaces, guids, interface, member, kind = {}, {}, None, None, None
    for line in text.split("\n"):
        m = re.match(r"library (\S+)", line)
        if m:
            name = m.group(1)
            continue
        m = re.match(r"type \d+ (TKIND_\w+) (\S+)", line)
        if m:
            name = m.group(2)
            interface = interfaces.setdefault(name, []) if m.group(1) == "TKIND_DISPATCH" else None
            member = None
            continue
        m = re.match(r"(  )?guid (\{[0-9A-F-]+\})", line)
        if m and name and name not in guids:
            guids[name] = m.group(2)
            continue
        if line.startswith("  dual view"):
            interface = member = None
            continue
        if interface is None:
            continue
        m = re.match(r"  func \d+ (\S+)( inherited)?", line)
        if m:
            member = None
            if not m.group(2):
                entry = {"name": m.group(1), "kinds": [], "type": "", "params": [], "dispid": None}
                existing = [e for e in interface if e["name"] == entry["name"]]
                member = existing[0] if existing else entry
                if not existing:
                    interface.append(member)
            continue
        if member is None:
            continue
        m = re.match(r"    memid (-?\w+) (INVOKE_\w+)", line)
        if m:
            kind = INVOKE_KINDS[m.group(2)]
            member["kinds"].append(kind)
            member["dispid"] = str(int(m.group(1), 0))
            continue
        m = re.match(r"    returns (\S+)", line)
        if m and kind != "put":
            member["type"] = type_name(m.group(1))
            continue
        m = re.match(r"    param \d+ (\S+) (\S+)", line)
        if m:
            if kind == "put":
                if not member["type"]:
                    member["type"] = type_name(m.group(2))
            else:
                member["params"].append("%s As %s" % (m.group(1), type_name(m.group(2))))
    for members in interfaces.values():
        for member in members:
            member["kind"] = KIND_NAMES.get(tuple(sorted(member["kinds"], key=["get", "put", "func"].index)),
                                            "+".join(member["kinds"]))
    return interfaces, guids


def check_members(reference, dump):
    interfaces, guids = parse_dump(dump)
    if not interfaces:
        fail("type library dump", "no interface found in the dump")
    for cls in ("RRASServer", "RASPort"):
        interface = "I" + cls
        tables = [t for t in tables_under(reference, "## " + cls) if t and t[0][:2] == ["Member", "Kind"]]
        if len(tables) != 1:
            fail(os.path.basename(reference), "section %s: expected one member table, found %d" % (cls, len(tables)))
            continue
        header, rows = tables[0][0], tables[0][1:]
        if header != ["Member", "Kind", "Type", "Dispatch id", "Parameters"]:
            fail(os.path.basename(reference), "member table of %s has the columns %s" % (cls, header))
            continue
        actual = interfaces.get(interface, [])
        documented = {plain(r[0]): r for r in rows}
        for member in actual:
            row = documented.get(member["name"])
            where = "%s member %s.%s" % (os.path.basename(reference), cls, member["name"])
            if row is None:
                fail(where, "the type library has it (%s, dispatch id %s), the reference does not" %
                     (member["kind"], member["dispid"]))
                continue
            expected = [member["kind"], member["type"], member["dispid"], ", ".join(member["params"])]
            came = [plain(row[1]), plain(row[2]), plain(row[3]), ", ".join(code_spans(row[4]))]
            for column, want, got in zip(header[1:], expected, came):
                if want != got:
                    fail(where, "%s: the type library says %r, the reference says %r" % (column, want, got))
        names = [m["name"] for m in actual]
        for name in documented:
            if name not in names:
                fail("%s member %s.%s" % (os.path.basename(reference), cls, name),
                     "the reference lists it, the type library has no such member")
        order = [n for n in documented if n in names]
        if order != [n for n in names if n in documented]:
            fail("%s members of %s" % (os.path.basename(reference), cls),
                 "expected the type library's order %s, came %s" % (names, order))
    check_entries(reference, interfaces)
    for table in tables_under(reference, "## Version and GUIDs"):
        for row in table[1:]:
            name, guid = plain(row[1]), plain(row[2])
            if guids.get(name) != guid:
                fail("%s GUID of %s" % (os.path.basename(reference), name),
                     "the type library says %s, the reference says %s" % (guids.get(name), guid))
    return finish("the member tables, entries and GUIDs of %s" % os.path.basename(reference))


# ---------------------------------------------------------------- entries

ENTRY_PARTS = ["Syntax", "Parameters", "Return value", "Diagnostic", "Errors", "Remarks", "Example"]
OBJECT_WORD = {"RRASServer": "object", "RASPort": "port"}


def section_lines(path, heading):
    """The lines of the section of `heading` with their numbers, up to the
    next heading of the same or a higher level."""
    lines = open(path, encoding="utf-8").read().split("\n")
    level = len(heading) - len(heading.lstrip("#"))
    out, inside = [], False
    for number, line in enumerate(lines, 1):
        m = re.match(r"(#+) ", line)
        if m and inside and len(m.group(1)) <= level:
            break
        if line.strip() == heading:
            inside = True
            continue
        if inside:
            out.append((number, line))
    return out


def split_entries(lines, cls):
    """The ### Class.Member entries of a class section: name -> (line, body lines)."""
    entries, current = {}, None
    for number, line in lines:
        m = re.match(r"### (\w+)\.(\w+)\s*$", line)
        if m:
            if m.group(1) != cls:
                fail("line %d" % number, "entry %s.%s stands in the section of %s" % (m.group(1), m.group(2), cls))
            current = entries.setdefault(m.group(2), (number, []))[1]
            continue
        if line.startswith("### "):
            current = None
        elif current is not None:
            current.append(line)
    return entries


def entry_parts(body):
    """The sub-sections of an entry: label -> text, in the order found."""
    parts, label = {}, None
    order = []
    for line in body:
        m = re.fullmatch(r"\*\*([A-Za-z ]+)\*\*", line.strip())
        if m:
            label = m.group(1)
            order.append(label)
            parts[label] = []
        elif label:
            parts[label].append(line)
    return order, {k: "\n".join(v) for k, v in parts.items()}


def syntax_spans(text):
    """The code spans of the syntax table: {"JScript": [...], "VBScript": [...]}."""
    rows = [[c.strip() for c in l.strip().strip("|").split("|")] for l in text.split("\n") if l.startswith("|")]
    rows = [r for r in rows if not all(re.fullmatch(r":?-+:?", c) for c in r)]
    if not rows or rows[0] != ["JScript", "VBScript"]:
        return None
    spans = {"JScript": [], "VBScript": []}
    for row in rows[1:]:
        for language, cell in zip(["JScript", "VBScript"], row):
            spans[language] += code_spans(cell)
    return spans


def argument_names(text):
    return [a.strip() for a in text.split(",") if a.strip()]


def check_syntax(where, cls, member, spans):
    """Each language's forms against the member's kind and parameters; the
    names of the arguments used."""
    name, obj = member["name"], OBJECT_WORD[cls]
    params = len(member["params"])
    used = set()
    for language, forms in spans.items():
        if not forms:
            fail(where, "no %s syntax" % language)
            continue
        if name == "_NewEnum":
            loop = r"\w+ = new Enumerator\(%s\)" % obj if language == "JScript" else r"For Each \w+ In %s" % obj
            if not any(re.fullmatch(loop, f) for f in forms):
                fail(where, "%s syntax: expected the loop form %r, came %s" % (language, loop, forms))
            continue
        seen = {"get": False, "put": False, "call": False}
        for form in forms:
            m = re.fullmatch(r"(?:(?:Set )?(\w+) = )?%s(?:\.(\w+))?(?:\(([^)]*)\)| (\w[\w, ]*))?(?: = (\w+))?" % obj, form)
            if not m or (m.group(2) or "Item") != name or (m.group(2) is None and name != "Item"):
                fail(where, "%s syntax %r is not a form of %s.%s" % (language, form, obj, name))
                continue
            target, _, in_parens, bare, value = m.groups()
            args = argument_names(in_parens if in_parens is not None else bare or "")
            used.update(args)
            if value is not None:
                used.add(value)
                seen["put"] = True
                if "put" not in member["kinds"]:
                    fail(where, "%s syntax %r sets %s, which cannot be set" % (language, form, name))
            elif "func" in member["kinds"]:
                seen["call"] = True
                if target and not member["type"]:
                    fail(where, "%s syntax %r takes a result from %s, which returns none" % (language, form, name))
                if bare is not None and language == "JScript":
                    fail(where, "JScript syntax %r calls without parentheses" % form)
                if in_parens is None and language == "JScript":
                    fail(where, "JScript syntax %r calls without parentheses" % form)
                if target:
                    seen["get"] = True
            else:
                seen["get"] = True
                if not target:
                    fail(where, "%s syntax %r reads %s into nothing" % (language, form, name))
            if len(args) != params:
                fail(where, "%s syntax %r has %d argument(s), the type library %d" % (language, form, len(args), params))
        if "get" in member["kinds"] and not seen["get"]:
            fail(where, "%s syntax: no form reads %s" % (language, name))
        if "put" in member["kinds"] and not seen["put"]:
            fail(where, "%s syntax: no form sets %s" % (language, name))
        if "func" in member["kinds"] and not seen["call"]:
            fail(where, "%s syntax: no form calls %s" % (language, name))
        if "func" in member["kinds"] and member["type"] and not seen["get"]:
            fail(where, "%s syntax: %s returns a %s, but no form takes it" % (language, name, member["type"]))
    return used


def uses_member(name, code):
    if name == "_NewEnum":
        return re.search(r"new Enumerator\(|For Each ", code) is not None
    if name == "Item" and re.search(r"\bsrv\(", code):
        return True
    return re.search(r"\.%s\b" % name, code) is not None


def documented_texts(reference):
    texts = []
    for heading in ("## Diagnostic texts", "### RRASServer.Whoami"):
        for table in tables_under(reference, heading):
            if table and table[0][0] == "Text":
                texts += [code_spans(row[0])[0] for row in table[1:] if code_spans(row[0])]
    return texts


def error_numbers(reference):
    numbers = set()
    for table in tables_under(reference, "## Errors a script sees"):
        for row in table[1:]:
            for cell in row[1:]:
                numbers.update(re.findall(r"-?\d+", plain(cell)))
    return numbers


def check_entries(reference, interfaces):
    texts, numbers = documented_texts(reference), error_numbers(reference)
    doc = os.path.basename(reference)
    for cls in ("RRASServer", "RASPort"):
        members = interfaces.get("I" + cls, [])
        entries = split_entries(section_lines(reference, "## " + cls), cls)
        for member in members:
            if member["name"] not in entries:
                fail("%s %s.%s" % (doc, cls, member["name"]), "the type library has it, the reference has no entry '### %s.%s'"
                     % (cls, member["name"]))
        names = [m["name"] for m in members]
        for name in entries:
            if name not in names:
                fail("%s:%d" % (doc, entries[name][0]), "an entry for %s.%s, which the type library does not have" % (cls, name))
        order = list(entries)
        if order != sorted(order, key=lambda n: n.lstrip("_").lower()):
            fail("%s %s" % (doc, cls), "the entries are not in alphabetical order: %s" % order)
        for member in members:
            if member["name"] not in entries:
                continue
            line, body = entries[member["name"]]
            where = "%s:%d %s.%s" % (doc, line, cls, member["name"])
            order, parts = entry_parts(body)
            if order != ENTRY_PARTS:
                fail(where, "expected the sub-sections %s, came %s" % (ENTRY_PARTS, order))
                continue
            spans = syntax_spans(parts["Syntax"])
            if spans is None:
                fail(where, "the Syntax sub-section needs a table with the columns JScript and VBScript")
                continue
            used = check_syntax(where, cls, member, spans)
            described = set(re.findall(r"^- `(\w+)`:", parts["Parameters"], re.M))
            for name in sorted(used - described):
                fail(where, "the syntax names %r, which Parameters does not describe" % name)
            for name in sorted(described - used):
                fail(where, "Parameters describes %r, which the syntax does not use" % name)
            if not used and parts["Parameters"].strip() != "None.":
                fail(where, "a member without arguments has the Parameters 'None.'")
            for text in code_spans(parts["Diagnostic"]):
                if re.search(r"%d|OK|Err|Type=", text) and text not in texts:
                    fail(where, "the Diagnostic sub-section names %r, which no table of texts lists" % text)
            for number in re.findall(r"(?<![\w.%])-?\d{2,}(?![\w.])", parts["Errors"]):
                if number not in numbers:
                    fail(where, "the Errors sub-section names %s, which the table of errors does not list" % number)
            examples = re.findall(r"```(?:js|vbscript)\n(.*?)```", parts["Example"], re.S)
            if not any(uses_member(member["name"], code) for code in examples):
                fail(where, "no example (js or vbscript) that uses %s" % member["name"])


# ---------------------------------------------------------------- pages

# Words that belong to the pages for builders (the README, tests/docs/README.md),
# never to a page a Windows reader reads.
FOR_BUILDERS = [r"\bWine\b", r"Not run here", r"\bDebian\b", r"\bctest\b", r"test host", r"build machine",
                r"tests of (this|the) repository", r"\bscripts/"]


def visible_text(path):
    text = open(path, encoding="utf-8").read()
    return re.sub(r"<!--.*?-->", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)


def check_pages(paths):
    for path in paths:
        for number, line in enumerate(visible_text(path).split("\n"), 1):
            for word in FOR_BUILDERS:
                if re.search(word, line):
                    fail("%s:%d" % (os.path.basename(path), number),
                         "a reader's page mentions %r (move it to a developer's page or into a hidden marker): %s"
                         % (word, line.strip()))
    return finish("the reader's pages %s" % ", ".join(os.path.basename(p) for p in paths))


# ---------------------------------------------------------------- outcomes

def pattern_of(text):
    """A documented text as a pattern: %d is a signed number, DOMAIN and
    account are the parts of an account name."""
    parts = re.split(r"(%d|DOMAIN|account)", text)
    fill = {"%d": r"-?\d+", "DOMAIN": r"[^\\]*", "account": r".+"}
    return re.compile("".join(fill.get(p, re.escape(p)) for p in parts) + r"\Z")


def check_texts(reference, heading, produced, every_row_produced):
    tables = [t for t in tables_under(reference, heading) if t and t[0][0] == "Text"]
    documented = [code_spans(row[0])[0] for row in tables[0][1:]] if tables else []
    if not documented:
        fail(os.path.basename(reference), "no table of texts under %r" % heading)
    for text in produced:
        if not any(pattern_of(d).match(text) for d in documented):
            fail("%s %s" % (os.path.basename(reference), heading),
                 "the component wrote %r, which no row of the table describes" % text)
    if every_row_produced:
        for d in documented:
            if not any(pattern_of(d).match(text) for text in produced):
                fail("%s %s" % (os.path.basename(reference), heading),
                     "the table lists %r, the component produced no such text (it produced %s)" % (d, sorted(set(produced))))


def check_outcomes(reference, output):
    produced = {"diagnostic": [], "identity": [], "condition": []}
    for line in output.split("\n"):
        kind, _, rest = line.partition(" ")
        if kind in produced:
            produced[kind].append(rest)
        elif line.strip():
            fail("docs_outcomes", "unexpected line %r" % line)
    check_texts(reference, "## Diagnostic texts", produced["diagnostic"], True)
    check_texts(reference, "### RRASServer.Whoami", produced["identity"], False)

    tables = [t for t in tables_under(reference, "## Port conditions") if t and t[0][0] == "Code"]
    rows = tables[0][1:] if tables else []
    connection = {"no": "dropped", "as reported": "kept"}
    documented = {plain(r[0]): (plain(r[1]), connection.get(plain(r[2]), plain(r[2]))) for r in rows}
    if "any other" not in documented:
        fail(os.path.basename(reference), "the conditions table has no row 'any other'")
    seen = set()
    for line in produced["condition"]:
        m = re.match(r"(-?\d+) (.*)\t(\w+)$", line)
        code, name, kept = m.group(1), m.group(2), m.group(3)
        row = code if code in documented else "any other"
        seen.add(row)
        if documented.get(row) != (name, kept):
            fail("%s conditions, code %s" % (os.path.basename(reference), code),
                 "the component gives %r with its connection %s, the table says %r" % (name, kept, documented.get(row)))
    for row in documented:
        if row not in seen:
            fail("%s conditions" % os.path.basename(reference), "row %s was not produced by the component" % row)
    return finish("the Diagnostic, identity and condition tables of %s" % os.path.basename(reference))


# ---------------------------------------------------------------- examples

def windows_path(path):
    return "Z:" + os.path.realpath(path).replace("/", "\\")


def matches(expected, actual):
    if len(expected) != len(actual):
        return False
    for want, got in zip(expected, actual):
        parts = [re.escape(p) for p in want.split("...")]
        if not re.fullmatch(".*".join(parts), got):
            return False
    return True


def lines_of(text):
    lines = [l.rstrip() for l in text.split("\n")]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def run_example(block, kind, fixture_path, args, workdir):
    """Runs one example; its output, or None and what went wrong. An example
    that ends with WScript.Quit states its exit code: ```output exit=N."""
    exit_code = int(block.output.options.get("exit", "0"))
    env = dict(os.environ)
    env["ORVANTIS_SIM_FIXTURE"] = windows_path(fixture_path)
    env["ORVANTIS_SIM_LOG"] = windows_path(os.path.join(workdir, "sim.log"))
    name = "example%d.%s" % (block.line, kind)
    source = os.path.join(workdir, name)
    with open(source, "w", encoding="utf-8") as f:
        f.write(block.text)
        if kind in END_STATEMENT and exit_code == 0:
            f.write(END_STATEMENT[kind] + "\n")
    if kind == "cpp":
        program = os.path.join(workdir, "example%d.exe" % block.line)
        rc, text = run(args.cxx + [source] + ["-I" + d for d in args.include] + args.link + ["-o", program])
        if rc != 0:
            return None, "does not compile:\n" + text
        command = args.wine + [program]
    else:
        command = args.wine + ["cscript", "//nologo", name]
    # Output goes to a file: a Wine helper started by the run would inherit a
    # pipe and hold it open until the prefix's server stops.
    with open(os.path.join(workdir, "output.raw"), "wb") as out:
        rc = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                            cwd=workdir, env=env).returncode
    text = open(os.path.join(workdir, "output.raw"), "rb").read().decode("utf-8", "replace").replace("\r", "")
    if kind in END_STATEMENT and exit_code == 0:
        lines = lines_of(text)
        if not lines or lines[-1] != END_MARKER:
            return None, "ended before its last line (a script error ends cscript silently); it printed:\n" + text
        text = "\n".join(lines[:-1])
    if rc != exit_code:
        return None, "exited with %d, not %d; it printed:\n%s" % (rc, exit_code, text)
    return text, None


def check_windows_output(block, texts):
    """The output a page shows for Windows may differ from the test host's
    only where a documented text, or an account name, stands: the lines must
    agree once each of those is blanked out."""
    patterns = [pattern_of(text).pattern.rstrip("Z").rstrip("\\") for text in texts if "DOMAIN" not in text]
    patterns.append(r"[^\s\\]*\\[^\s:]+")  # an account, DOMAIN\account
    def blanked(line):
        for pattern in patterns:
            line = re.sub(pattern, "\0", line)
        return line
    shown, host = lines_of(block.output.text), lines_of(block.host_output)
    if len(shown) != len(host) or any(not matches([blanked(h)], [blanked(s)]) for s, h in zip(shown, host)):
        fail(block.output.where, "the output shown for Windows differs from the test host's in more than its "
             "documented texts and account names:\n%s" % "\n".join(
                 difflib.unified_diff(host, shown, "test host", "shown", lineterm="")))


def check_examples(args):
    texts = documented_texts(args.texts_from) if args.texts_from else []
    blocks = {path: read_blocks(path) for path in dict.fromkeys(args.docs + args.fixtures_from)}
    fixtures = {}
    for path_blocks in blocks.values():
        for block in path_blocks:
            if block.language == "fixture":
                if not block.words:
                    fail(block.where, "a fixture block needs a name: ```fixture NAME")
                else:
                    fixtures[block.words[0]] = block.text
    workdir = args.work
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    for name, text in fixtures.items():
        with open(os.path.join(workdir, name + ".txt"), "w", encoding="utf-8") as f:
            f.write(text)
    ran = 0
    for path in args.docs:
        for block in blocks[path]:
            if block.language in DATA_LANGUAGES:
                continue
            runnable = block.language in EXAMPLE_LANGUAGES and "norun" not in block.words
            if not runnable:
                note = block.before[-1] if block.before else ""
                if not (note.startswith(NOT_RUN_NOTE) or note.startswith("<!-- " + NOT_RUN_MARKER)):
                    fail(block.where, "a %s block that is not run needs '<!-- %s why -->' right before it"
                         % (block.language or "plain", NOT_RUN_MARKER))
                continue
            if block.output is None:
                fail(block.where, "an example needs an ```output block right after it")
                continue
            fixture = block.options.get("fixture", args.default_fixture)
            if fixture not in fixtures:
                fail(block.where, "no ```fixture %s block in %s" % (fixture, ", ".join(blocks)))
                continue
            if fixture != args.default_fixture and not any(fixture in line for line in block.before):
                fail(block.where, "the text before the example must name its fixture %r" % fixture)
            kind = EXAMPLE_LANGUAGES[block.language]
            actual, problem = run_example(block, kind, os.path.join(workdir, fixture + ".txt"), args, workdir)
            ran += 1
            if problem:
                fail(block.where, "the %s example %s" % (block.language, problem))
                continue
            if block.host_output:
                check_windows_output(block, texts)
            expected, came = lines_of(block.host_output or block.output.text), lines_of(actual)
            if not matches(expected, came):
                diff = "\n".join(difflib.unified_diff(expected, came, "stated output", "actual output", lineterm=""))
                fail(block.where, "the %s example's output differs from the output block:\n%s" % (block.language, diff))
    if ran == 0:
        fail(" ".join(args.docs), "no example was run")
    return finish("the examples of %s" % ", ".join(os.path.basename(p) for p in args.docs))


# ---------------------------------------------------------------- main

REPOSITORY_FOLDERS = ("ports", "platform", "shell", "resources", "sim", "tests", "rasadmin", "bench", "docs",
                      "packaging", "scripts", "cmake")


def anchors(path):
    """The anchors a renderer gives the headings of a page: lower case, no
    punctuation but '-' and '_', blanks as '-', repeats numbered."""
    seen, result = {}, set()
    inside_fence = False
    for line in open(path, encoding="utf-8").read().split("\n"):
        if line.startswith("```"):
            inside_fence = not inside_fence
        m = re.match(r"#+ (.*)", line)
        if m and not inside_fence:
            slug = re.sub(r"[^\w\- ]", "", m.group(1).strip().lower()).replace(" ", "-")
            count = seen.get(slug, 0)
            seen[slug] = count + 1
            result.add(slug if count == 0 else "%s-%d" % (slug, count))
    return result


def check_links(path, line, number):
    for target in re.findall(r"\]\(([^)\s]+)\)", line):
        if re.match(r"\w+:", target):
            continue
        page, _, anchor = target.partition("#")
        page = os.path.normpath(os.path.join(os.path.dirname(path), page)) if page else path
        where = "%s:%d" % (os.path.basename(path), number)
        if not os.path.exists(page):
            fail(where, "links to %s, which does not exist" % target)
        elif anchor and page.endswith(".md") and anchor not in anchors(page):
            fail(where, "links to %s, but %s has no heading with that anchor" % (target, os.path.basename(page)))


def check_files(root, paths):
    for path in paths:
        for number, line in enumerate(open(path, encoding="utf-8").read().split("\n"), 1):
            check_links(path, line, number)
            for span in code_spans(line):
                if " " in span or "<" in span or span.split("/")[0] not in REPOSITORY_FOLDERS or "/" not in span:
                    continue
                name = os.path.join(root, span.split(":")[0])
                if not (os.path.exists(name) or any(os.path.exists(name + ext) for ext in (".h", ".cpp"))):
                    fail("%s:%d" % (os.path.relpath(path, root), number), "names %s, which the repository does not have" % span)
    return finish("the paths named in %s" % ", ".join(os.path.relpath(p, root) for p in paths))


def main():
    if len(sys.argv) > 3 and sys.argv[1] == "files":
        return check_files(sys.argv[2], sys.argv[3:])
    if len(sys.argv) > 2 and sys.argv[1] == "pages":
        return check_pages(sys.argv[2:])
    if len(sys.argv) > 1 and sys.argv[1] in ("members", "outcomes"):
        if len(sys.argv) < 5 or sys.argv[3] != "--":
            sys.exit("usage: docs-check.py %s REFERENCE -- COMMAND..." % sys.argv[1])
        rc, output = run(sys.argv[4:])
        if rc != 0:
            print("FAIL: %s exited with %d:\n%s" % (" ".join(sys.argv[4:]), rc, output))
            return 1
        check = check_members if sys.argv[1] == "members" else check_outcomes
        return check(sys.argv[2], output)
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("command", choices=["examples"])
    # Commands and flags come as CMake lists: words separated by ';'.
    words = lambda text: [w for w in text.split(";") if w]
    parser.add_argument("--wine", type=words, required=True, help="the command that starts a Windows program")
    parser.add_argument("--cxx", type=words, required=True, help="the C++ compiler and its flags")
    parser.add_argument("--include", action="append", default=[], help="include folder for C++ examples")
    parser.add_argument("--link", type=words, default=[], help="libraries for C++ examples")
    parser.add_argument("--fixtures-from", action="append", default=[], help="a document whose fixtures are used")
    parser.add_argument("--texts-from", help="the reference, whose Diagnostic and identity texts may differ "
                        "between the output shown and the test host's")
    parser.add_argument("--default-fixture", default="office")
    parser.add_argument("--work", required=True, help="folder for the examples' files")
    parser.add_argument("docs", nargs="+")
    return check_examples(parser.parse_args())


if __name__ == "__main__":
    sys.exit(main())
