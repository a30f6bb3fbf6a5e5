# Reads C and C++ files the way the preprocessor does before it runs a directive: continued
# lines joined (a directive is named by the line it starts on), each comment one space (inside
# strings, characters and raw strings they are text). Prints "<file>:<line>:#<keyword> <rest>"
# for each include ("#include", "#include_next" or "#import", spelled with "#" or "%:"; the
# rest is what follows the keyword, a file name or a macro). Used by IncludeRoomsTest.sh.
#     awk -f tests/scripts/IncludeDirectives.awk <files>
function flush(    text, keyword, rest) {
    if (logical == "") return
    text = strip(logical)
    logical = ""
    if (!match(text, /^[ \t]*(#|%:)[ \t]*(include_next|include|import)([^A-Za-z0-9_]|$)/)) return
    keyword = text; sub(/^[ \t]*(#|%:)[ \t]*/, "", keyword)
    match(keyword, /^[a-z_]+/)
    rest = substr(keyword, RLENGTH + 1); keyword = substr(keyword, 1, RLENGTH)
    gsub(/^[ \t]+|[ \t]+$/, "", rest)
    print FILENAME_OF ":" start ":#" keyword " " rest
}
# The line with its comments taken out; the state of a block comment or raw string that is
# still open carries to the next line.
function strip(text,    out, at, c, two, ch, i, prefix) {
    out = ""
    while (text != "") {
        if (raw != "") {
            at = index(text, raw)
            if (!at) return out
            text = substr(text, at + length(raw)); raw = ""
            continue
        }
        if (block) {
            at = index(text, "*/")
            if (!at) return out
            text = substr(text, at + 2); block = 0; out = out " "
            continue
        }
        if (!match(text, /\/\*|\/\/|"|'/)) return out text
        c = substr(text, RSTART, 1); two = substr(text, RSTART, 2)
        prefix = substr(text, 1, RSTART - 1)
        if (two == "//") return out prefix " "
        if (two == "/*") {
            out = out prefix " "; text = substr(text, RSTART + 2); block = 1
            continue
        }
        if (c == "\"" && prefix ~ /(^|[^A-Za-z0-9_])(u8|u|U|L)?R$/) {
            # A raw string: R"delimiter( ... )delimiter", over lines too.
            at = index(substr(text, RSTART + 1), "(")
            out = out prefix "\"\""
            if (!at) return out
            raw = ")" substr(text, RSTART + 1, at - 1) "\""
            text = substr(text, RSTART + at + 1)
            continue
        }
        if (c == "'" && prefix ~ /(^|[^A-Za-z0-9_.])[0-9][0-9A-Za-z_.']*$/) {
            # A digit separator (1'000), not a character.
            out = out prefix c; text = substr(text, RSTART + 1)
            continue
        }
        # A string or character: up to its closing quote, escapes skipped.
        out = out prefix c
        for (i = RSTART + 1; i <= length(text); i++) {
            ch = substr(text, i, 1)
            if (ch == "\\") { i++; continue }
            if (ch == c) break
        }
        out = out substr(text, RSTART + 1, i - RSTART)
        text = substr(text, i + 1)
    }
    return out
}
FNR == 1 {
    flush()
    FILENAME_OF = FILENAME; sub(/^\.\//, "", FILENAME_OF)
    block = 0; raw = ""; logical = ""; continued = 0
}
{
    line = $0
    sub(/\r$/, "", line)
    if (!continued) start = FNR
    continued = sub(/\\$/, "", line)
    logical = logical line
    if (!continued) flush()
}
END { flush() }
