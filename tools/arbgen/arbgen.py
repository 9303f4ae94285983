#!/usr/bin/env python3
"""Build-time generator of the message catalogs.

Reads the message source files lib/locale/l10n/app_<code>.arb, refuses any file that breaks the format
(see lib/locale/l10n/README.md) and writes the C++ catalog classes. Every problem found is printed as
"arbgen: error: <file>: <problem>" and the exit status is 1, which stops the build.

  arbgen.py generate --arb-dir DIR --out-dir DIR [--languages en,bg,...]
  arbgen.py check --arb-dir DIR [--languages en,bg,...]
  arbgen.py copy-english CODE DIR
  arbgen.py contacts --arb-dir DIR --out FILE

`contacts` writes the edition's contact values (firm name, phone, e-mail) as C++ constants, taken from the
firm texts of app_en.arb, so the contact records and the catalogs come from the same data.
"""
import argparse
import json
import os
import re
import sys
from collections import OrderedDict

ENGLISH = "en"
# Catalog languages in the order the application declares them; zh_Hans is an overlay on zh.
DEFAULT_LANGUAGES = ["en", "bg", "da", "de", "es", "fr", "it", "ja", "nl", "pl", "pt", "ru", "tr", "zh", "zh_Hans"]
OVERLAYS = {"zh_Hans": "zh"}
COPY_MARKER = "@@x-copy-of-english"
FILE_MEMBERS = {"@@locale", COPY_MARKER}

KEY_RE = re.compile(r"[a-z][A-Za-z0-9]*\Z")
PLACEHOLDER_RE = re.compile(r"\{([A-Za-z][A-Za-z0-9]*)\}")
CXX_KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
    "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr",
    "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete",
    "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
    "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
    "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
    "requires", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct",
    "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
    "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
}
# Names of the catalog class's own members; a message key may not take them.
RESERVED_NAMES = {"localeName", "messageByKey", "messageKeys", "messageCount", "text", "withArgument"}


class Refusal(Exception):
    pass


def accessor_name(key):
    """C++ keywords get a trailing underscore: `continue` -> continue_()."""
    return key + "_" if key in CXX_KEYWORDS else key


def class_suffix(code):
    return "".join(part[:1].upper() + part[1:].lower() for part in code.split("_"))


def file_name(code):
    return "app_" + code + ".arb"


class Errors:
    def __init__(self):
        self.items = []

    def add(self, name, message):
        self.items.append("arbgen: error: %s: %s" % (name, message))


def placeholders_of(text):
    """The placeholder names in a text, or raises Refusal on a brace that is not a placeholder."""
    names = []
    stripped = PLACEHOLDER_RE.sub(lambda m: names.append(m.group(1)) or "", text)
    if "{" in stripped or "}" in stripped:
        raise Refusal("a brace that is not a placeholder {name}")
    return sorted(names)


def describe_placeholders(names):
    return " ".join("{%s}" % n for n in names) if names else "(none)"


def load_json(path):
    def no_duplicates(pairs):
        seen = OrderedDict()
        for k, v in pairs:
            if k in seen:
                raise Refusal('duplicate member "%s"' % k)
            seen[k] = v
        return seen

    try:
        with open(path, "rb") as f:
            raw = f.read()
    except OSError as e:
        raise Refusal("cannot be read (%s)" % e.strerror)
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        raise Refusal("not UTF-8 (byte %d)" % e.start)
    if text.startswith("\ufeff"):
        text = text[1:]
    try:
        data = json.loads(text, object_pairs_hook=no_duplicates)
    except json.JSONDecodeError as e:
        raise Refusal("malformed JSON at line %d column %d: %s" % (e.lineno, e.colno, e.msg))
    if not isinstance(data, OrderedDict):
        raise Refusal("not a JSON object")
    return data


def read_catalog(arb_dir, code, errors):
    """Returns (messages, metadata, is_copy) of one file, or None after recording its problems."""
    name = file_name(code)
    path = os.path.join(arb_dir, name)
    if not os.path.isfile(path):
        errors.add(name, "missing file")
        return None
    try:
        data = load_json(path)
    except Refusal as e:
        errors.add(name, str(e))
        return None
    ok = True
    if data.get("@@locale") != code:
        errors.add(name, '"@@locale" must be "%s"' % code)
        ok = False
    messages, metadata = OrderedDict(), {}
    for key, value in data.items():
        if key.startswith("@@"):
            if key not in FILE_MEMBERS:
                errors.add(name, 'unknown file member "%s"' % key)
                ok = False
        elif key.startswith("@"):
            if not isinstance(value, dict):
                errors.add(name, 'metadata "%s" is not an object' % key)
                ok = False
            else:
                metadata[key[1:]] = value
        elif not KEY_RE.match(key):
            errors.add(name, 'key "%s" is not a lowerCamelCase identifier' % key)
            ok = False
        elif key in RESERVED_NAMES:
            errors.add(name, 'key "%s" is reserved for the catalog class' % key)
            ok = False
        elif not isinstance(value, str):
            errors.add(name, 'the value of "%s" is not a text' % key)
            ok = False
        else:
            messages[key] = value
    is_copy = data.get(COPY_MARKER, False)
    if is_copy not in (True, False):
        errors.add(name, '"%s" must be true when present' % COPY_MARKER)
        ok = False
    if is_copy and code == ENGLISH:
        errors.add(name, "the English file cannot be a copy of English")
        ok = False
    for key in metadata:
        if key not in messages:
            errors.add(name, 'metadata "@%s" names no message of this file' % key)
            ok = False
    for key, text in messages.items():
        try:
            placeholders_of(text)
        except Refusal as e:
            errors.add(name, '"%s": %s' % (key, e))
            ok = False
    return (messages, metadata, bool(is_copy)) if ok else None


def check_english(messages, metadata, errors):
    name = file_name(ENGLISH)
    placeholders = {}
    for key, text in messages.items():
        used = placeholders_of(text)
        declared = metadata.get(key, {}).get("placeholders", {})
        if not isinstance(declared, dict):
            errors.add(name, '"@%s": "placeholders" is not an object' % key)
            continue
        if sorted(set(used)) != sorted(declared):
            errors.add(name, '"%s": placeholders in the text %s differ from those declared %s'
                       % (key, describe_placeholders(sorted(set(used))), describe_placeholders(sorted(declared))))
        for pname, spec in declared.items():
            if not isinstance(spec, dict) or spec.get("type", "String") != "String":
                errors.add(name, '"%s": placeholder "%s" must be of type String' % (key, pname))
        if len(used) != len(set(used)):
            errors.add(name, '"%s": a placeholder appears more than once' % key)
        placeholders[key] = used
    return placeholders


def check_translation(code, messages, english, placeholders, overlay, errors):
    name = file_name(code)
    missing = [k for k in english if k not in messages]
    extra = [k for k in messages if k not in english]
    if missing and not overlay:
        errors.add(name, "missing key%s %s" % ("s" if len(missing) > 1 else "", ", ".join('"%s"' % k for k in missing)))
    if extra:
        errors.add(name, "extra key%s %s" % ("s" if len(extra) > 1 else "", ", ".join('"%s"' % k for k in extra)))
    for key, text in messages.items():
        if key in english and placeholders_of(text) != placeholders[key]:
            errors.add(name, '"%s": placeholders %s differ from English %s'
                       % (key, describe_placeholders(placeholders_of(text)), describe_placeholders(placeholders[key])))


def load_all(arb_dir, languages):
    errors = Errors()
    if ENGLISH not in languages:
        errors.add(arb_dir, "the language list must hold en")
    for code in languages:
        base = OVERLAYS.get(code)
        if base is not None and base not in languages:
            errors.add(file_name(code), 'its base language "%s" is not in the language list' % base)
    present = sorted(f for f in os.listdir(arb_dir) if f.startswith("app_") and f.endswith(".arb"))
    for f in present:
        if f[4:-4] not in languages:
            errors.add(f, "not a catalog language")
    catalogs = {}
    for code in languages:
        result = read_catalog(arb_dir, code, errors)
        if result is not None:
            catalogs[code] = result
    if ENGLISH in catalogs:
        english, metadata, _ = catalogs[ENGLISH]
        placeholders = check_english(english, metadata, errors)
        for code in languages:
            if code != ENGLISH and code in catalogs:
                check_translation(code, catalogs[code][0], english, placeholders, code in OVERLAYS, errors)
    if errors.items:
        raise SystemExit("\n".join(errors.items))
    return catalogs


def cxx_string(text):
    out = []
    for ch in text:
        o = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif o < 0x20 or 0x7F <= o < 0xA0:
            out.append("\\u%04x" % o)
        elif o < 0x80:
            out.append(ch)
        elif o <= 0xFFFF:
            out.append("\\u%04x" % o)
        else:
            out.append("\\U%08x" % o)
    return 'u"' + "".join(out) + '"'


def utf16_length(text):
    return len(text.encode("utf-16-le")) // 2


def comment_text(text):
    return text.replace("\n", "\\n").replace("*/", "* /")


def generate(catalogs, languages):
    english = catalogs[ENGLISH][0]
    keys = list(english)
    header = []
    h = header.append
    h("// Generated from lib/locale/l10n/*.arb by tools/arbgen/arbgen.py; do not edit.")
    h("#pragma once")
    h("#include <QString>")
    h("#include <array>")
    h("#include <cstddef>")
    h("#include <optional>")
    h("#include <string_view>")
    h("")
    h("namespace hc {")
    h("")
    h("// One language's texts of every message, one accessor per message key. Catalogs are stateless; the")
    h("// texts are constants of the program. Keys that are C++ keywords get a trailing underscore")
    h("// (continue_, delete_, export_, register_).")
    h("class AppLocalizations {")
    h("public:")
    h("    static constexpr std::size_t messageCount = %d;" % len(keys))
    h("")
    h("    virtual ~AppLocalizations() = default;")
    h("    AppLocalizations(const AppLocalizations&) = delete;")
    h("    AppLocalizations& operator=(const AppLocalizations&) = delete;")
    h("")
    h("    // The catalog's code as in its source file name, e.g. \"de\" or \"zh_Hans\".")
    h("    std::string_view localeName() const { return m_localeName; }")
    h("    // Every message key, in the order of the English source file.")
    h("    static const std::array<std::string_view, messageCount>& messageKeys();")
    h("    // The text of a message named by its key, placeholders unreplaced; none for an unknown key.")
    h("    std::optional<QString> messageByKey(std::string_view key) const;")
    h("")
    for i, key in enumerate(keys):
        text = english[key]
        ph = placeholders_of(text)
        h("    // \"%s\"" % comment_text(text))
        if ph:
            args = ", ".join("const QString& %s" % p for p in ph)
            subst = "text(%d)" % i
            for p in ph:
                subst = "withArgument(%s, QStringLiteral(\"{%s}\"), %s)" % (subst, p, p)
            h("    QString %s(%s) const { return %s; }" % (accessor_name(key), args, subst))
        else:
            h("    QString %s() const { return text(%d); }" % (accessor_name(key), i))
    h("")
    h("protected:")
    h("    struct Text {")
    h("        const char16_t* data;")
    h("        qsizetype size;")
    h("    };")
    h("    AppLocalizations(std::string_view localeName, const Text* texts)")
    h("        : m_localeName(localeName), m_texts(texts) {}")
    h("")
    h("private:")
    h("    QString text(std::size_t index) const {")
    h("        return QString::fromRawData(reinterpret_cast<const QChar*>(m_texts[index].data), m_texts[index].size);")
    h("    }")
    h("    static QString withArgument(QString text, const QString& placeholder, const QString& value);")
    h("")
    h("    std::string_view m_localeName;")
    h("    const Text* m_texts;")
    h("};")
    h("")
    bases = set(OVERLAYS.values())
    for code in languages:
        cls = "AppLocalizations" + class_suffix(code)
        base = OVERLAYS.get(code)
        parent = "AppLocalizations" + class_suffix(base) if base else "AppLocalizations"
        h("// The %s catalog%s." % (code, ", deriving from the %s catalog and overriding %d of its messages"
                                    % (base, len(catalogs[code][0])) if base else ""))
        h("class %s %s: public %s {" % (cls, "" if code in bases else "final ", parent))
        h("public:")
        h("    %s();" % cls)
        if code in bases:
            h("")
            h("protected:")
            h("    %s(std::string_view localeName, const Text* texts) : %s(localeName, texts) {}" % (cls, parent))
        h("};")
        h("")
    h("} // namespace hc")

    src = []
    s = src.append
    order = sorted(range(len(keys)), key=lambda i: keys[i])
    s("// Generated from lib/locale/l10n/*.arb by tools/arbgen/arbgen.py; do not edit.")
    s('#include "hc_l10n/app_localizations.h"')
    s("")
    s("#include <algorithm>")
    s("")
    s("namespace hc {")
    s("")
    s("namespace {")
    s("")
    s("using namespace std::string_view_literals;")
    s("")
    s("constexpr std::array<std::string_view, AppLocalizations::messageCount> kKeys{")
    for key in keys:
        s('    "%s"sv,' % key)
    s("};")
    s("")
    s("// Indices into kKeys in ascending key order, for lookup by key.")
    s("constexpr std::array<unsigned short, AppLocalizations::messageCount> kSorted{")
    for i in range(0, len(order), 16):
        s("    " + ", ".join(str(x) for x in order[i:i + 16]) + ",")
    s("};")
    s("")
    s("} // namespace")
    s("")
    s("const std::array<std::string_view, AppLocalizations::messageCount>& AppLocalizations::messageKeys() {")
    s("    return kKeys;")
    s("}")
    s("")
    s("std::optional<QString> AppLocalizations::messageByKey(std::string_view key) const {")
    s("    const auto* it = std::lower_bound(kSorted.begin(), kSorted.end(), key,")
    s("                                      [](unsigned short index, std::string_view k) { return kKeys[index] < k; });")
    s("    if (it == kSorted.end() || kKeys[*it] != key) {")
    s("        return std::nullopt;")
    s("    }")
    s("    return text(*it);")
    s("}")
    s("")
    s("QString AppLocalizations::withArgument(QString text, const QString& placeholder, const QString& value) {")
    s("    return text.replace(placeholder, value);")
    s("}")
    s("")
    for code in languages:
        cls = "AppLocalizations" + class_suffix(code)
        base = OVERLAYS.get(code)
        parent = "AppLocalizations" + class_suffix(base) if base else "AppLocalizations"
        own = catalogs[code][0]
        merged = dict(catalogs[base][0]) if base else {}
        merged.update(own)
        s("%s::%s()" % (cls, cls))
        s("    : %s(\"%s\", [] {" % (parent, code))
        s("          static constexpr Text texts[messageCount] = {")
        for key in keys:
            text = merged[key]
            s("              {%s, %d}," % (cxx_string(text), utf16_length(text)))
        s("          };")
        s("          return texts;")
        s("      }()) {}")
        s("")
    s("} // namespace hc")
    return "\n".join(header) + "\n", "\n".join(src) + "\n"


def write_if_changed(path, content):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == content:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(content)
    os.replace(tmp, path)


def copy_english(code, arb_dir):
    if code == ENGLISH or not re.match(r"[a-z]{2,3}(_[A-Z][a-z]{3})?\Z", code):
        raise SystemExit("arbgen: error: %s: not a language code for a copy of English" % code)
    english = load_json(os.path.join(arb_dir, file_name(ENGLISH)))
    out = OrderedDict([("@@locale", code), (COPY_MARKER, True)])
    for key, value in english.items():
        if not key.startswith("@"):
            out[key] = value
    write_if_changed(os.path.join(arb_dir, file_name(code)), json.dumps(out, ensure_ascii=False, indent=2) + "\n")


# The English label in front of the phone number of the "<firm>PhoneAndEmail" texts.
PHONE_LABEL = "Phone: "
FIRMS = ["norvell", "halden"]


def firm_values(english, firm):
    """Name, phone and e-mail of a firm from its English firm texts, or raises Refusal."""
    def lines_of(key, count):
        text = english.get(key)
        if not isinstance(text, str):
            raise Refusal('"%s" is missing' % key)
        lines = text.split("\n")
        if len(lines) != count or not all(lines):
            raise Refusal('"%s" must have %d non-empty lines' % (key, count))
        return lines

    address = lines_of(firm + "CompanyAddress", 3)
    phone_line, email = lines_of(firm + "PhoneAndEmail", 2)
    if not phone_line.startswith(PHONE_LABEL) or len(phone_line) == len(PHONE_LABEL):
        raise Refusal('"%sPhoneAndEmail" must begin with "%s" and a number' % (firm, PHONE_LABEL))
    return address[0], phone_line[len(PHONE_LABEL):], email


def utf8_string(text):
    out = []
    for ch in text:
        if ch in '\\"':
            out.append("\\" + ch)
        elif ord(ch) < 0x20:
            out.append("\\%03o" % ord(ch))  # octal: at most three digits, unlike \x
        else:
            out.append(ch)
    return '"' + "".join(out) + '"'


def contacts_header(arb_dir):
    english = load_json(os.path.join(arb_dir, file_name(ENGLISH)))
    lines = [
        "// Generated by tools/arbgen/arbgen.py from the firm texts of app_en.arb: do not edit.",
        "#pragma once",
        "",
        "namespace hc::edition_contacts {",
        "",
        "struct FirmValues {",
        "    const char* name;",
        "    const char* phone;",
        "    const char* email;",
        "};",
        "",
    ]
    for firm in FIRMS:
        name, phone, email = firm_values(english, firm)
        lines.append("inline constexpr FirmValues k%s{%s, %s, %s};" % (
            firm.capitalize(), utf8_string(name), utf8_string(phone), utf8_string(email)))
    lines += ["", "} // namespace hc::edition_contacts", ""]
    return "\n".join(lines)


def main(argv):
    parser = argparse.ArgumentParser(prog="arbgen")
    sub = parser.add_subparsers(dest="command", required=True)
    for name in ("generate", "check"):
        p = sub.add_parser(name)
        p.add_argument("--arb-dir", required=True)
        p.add_argument("--languages", default=",".join(DEFAULT_LANGUAGES))
        if name == "generate":
            p.add_argument("--out-dir", required=True)
    p = sub.add_parser("copy-english")
    p.add_argument("code")
    p.add_argument("arb_dir")
    p = sub.add_parser("contacts")
    p.add_argument("--arb-dir", required=True)
    p.add_argument("--out", required=True)
    args = parser.parse_args(argv)

    if args.command == "contacts":
        try:
            header = contacts_header(args.arb_dir)
        except Refusal as e:
            raise SystemExit("arbgen: error: %s: %s" % (file_name(ENGLISH), e))
        os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
        write_if_changed(args.out, header)
        return 0

    if args.command == "copy-english":
        try:
            copy_english(args.code, args.arb_dir)
        except Refusal as e:
            raise SystemExit("arbgen: error: %s: %s" % (file_name(ENGLISH), e))
        return 0
    languages = [code for code in args.languages.split(",") if code]
    catalogs = load_all(args.arb_dir, languages)
    for code in languages:
        if catalogs[code][2]:
            print("arbgen: note: %s is still a copy of English" % file_name(code))
    if args.command == "generate":
        header, source = generate(catalogs, languages)
        out = os.path.join(args.out_dir, "hc_l10n")
        os.makedirs(out, exist_ok=True)
        write_if_changed(os.path.join(out, "app_localizations.h"), header)
        write_if_changed(os.path.join(out, "app_localizations_data.cpp"), source)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
