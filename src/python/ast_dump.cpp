// ast.dump in CPython 3.14's format, and the repr() forms of constants it uses.
#include "python/ast_dump.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "python/unicode_data.h"

namespace vorn::python {

LineIndex::LineIndex(std::string_view text) {
    uint32_t start = (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) ? 3 : 0;
    m_starts.push_back(start);
    const char* base = text.data();
    const char* p = base + start;
    const char* end = base + text.size();
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        // The carriage-return search stops at the next newline, so a "\r" is only taken when it
        // comes before that newline. This keeps line starts in ascending order when both kinds of
        // break are mixed.
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>((nl ? nl : end) - p)));
        if (cr) {
            p = cr + 1;
            // A "\r\n" pair counts as one break; without this step the "\n" would open an extra
            // empty line.
            if (p < end && *p == '\n') ++p;
        } else if (nl) {
            p = nl + 1;
        } else {
            // No break remains, so the rest of the text is the last line, and its start was pushed
            // already.
            break;
        }
        m_starts.push_back(static_cast<uint32_t>(p - base));
    }
}

// Returns the zero-based line index for offset. The cached m_last answers repeated lookups on the
// same line without a search. Any other offset is found by binary search, and the result becomes
// the new cache. This suits the dump order, where a node's start and end offsets usually fall on
// the same or a nearby line.
uint32_t LineIndex::index_of(uint32_t offset) const {
    // Dumps walk forward through the text: try the last line first.
    if (m_last < m_starts.size() && m_starts[m_last] <= offset &&
        (m_last + 1 == m_starts.size() || m_starts[m_last + 1] > offset)) {
        return m_last;
    }
    // upper_bound finds the first start greater than offset, so the line is the one just before
    // it. With starts 0, 3, 5, offset 4 lands on start 5 and yields index 1.
    auto it = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
    uint32_t i = it == m_starts.begin() ? 0 : static_cast<uint32_t>(it - m_starts.begin() - 1);
    m_last = i;
    return i;
}

// Lines are reported one-based, as lineno and end_lineno expect.
uint32_t LineIndex::line(uint32_t offset) const { return index_of(offset) + 1; }

// The column is a byte count from the start of the line, not a character count. Offsets before the
// first line start give 0 instead of wrapping around as unsigned values.
uint32_t LineIndex::column(uint32_t offset) const {
    uint32_t start = m_starts[index_of(offset)];
    return offset >= start ? offset - start : 0;
}

// ---------------------------------------------------------------------------
// repr()

namespace {

// Writes prefix, then value in lowercase hexadecimal, zero-padded to digits places; prefix "\\x"
// with value 7 and 2 digits produces \x07.
void append_hex(std::string& out, const char* prefix, uint32_t value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%0*x", prefix, digits, value);
    out += buf;
}

}  // namespace

// Writes utf8 as a Python str repr. Double quotes are chosen only when the text holds a single
// quote and no double quote, so it's comes out as "it's" with no escaping. Text holding both quote
// kinds keeps single quotes and escapes each ' inside.
void append_str_repr(std::string& out, std::string_view utf8) {
    bool single = utf8.find('\'') != std::string_view::npos;
    bool dbl = utf8.find('"') != std::string_view::npos;
    char quote = (single && !dbl) ? '"' : '\'';
    out.push_back(quote);
    const char* p = utf8.data();
    const char* end = p + utf8.size();
    while (p < end) {
        auto c = static_cast<unsigned char>(*p);
        // ASCII is handled a byte at a time. The chosen quote and backslash get a backslash, and
        // tab, newline and carriage return get letter escapes. Other control bytes and DEL become
        // \xNN, and every remaining byte is copied unchanged.
        if (c < 0x80) {
            ++p;
            if (c == static_cast<unsigned char>(quote) || c == '\\') {
                out.push_back('\\');
                out.push_back(static_cast<char>(c));
            } else if (c == '\t') {
                out += "\\t";
            } else if (c == '\n') {
                out += "\\n";
            } else if (c == '\r') {
                out += "\\r";
            } else if (c < 0x20 || c == 0x7F) {
                append_hex(out, "\\x", c, 2);
            } else {
                out.push_back(static_cast<char>(c));
            }
            continue;
        }
        // The start of the multi-byte sequence is kept so that a printable code point can be
        // copied as its original bytes. decode_utf8 advances p past the sequence.
        const char* start = p;
        uint32_t cp = decode_utf8(p);
        if (is_printable(cp)) {
            out.append(start, p);
        } else if (cp < 0x100) {
            append_hex(out, "\\x", cp, 2);
        } else if (cp < 0x10000) {
            append_hex(out, "\\u", cp, 4);
        } else {
            append_hex(out, "\\U", cp, 8);
        }
    }
    out.push_back(quote);
}

// Writes a Python bytes repr: the b prefix, then the same quote choice as for str. Bytes are never
// decoded, so every byte from 0x7F up is written as \xNN, and only printable ASCII is copied
// unchanged.
void append_bytes_repr(std::string& out, std::string_view bytes) {
    bool single = bytes.find('\'') != std::string_view::npos;
    bool dbl = bytes.find('"') != std::string_view::npos;
    char quote = (single && !dbl) ? '"' : '\'';
    out.push_back('b');
    out.push_back(quote);
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (c == static_cast<unsigned char>(quote) || c == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c >= 0x7F) {
            append_hex(out, "\\x", c, 2);
        } else {
            out.push_back(ch);
        }
    }
    out.push_back(quote);
}

namespace {

// Python's repr of a double: the shortest digits that read back the same,
// positional for exponents from -4 to 16, scientific otherwise.
void append_double(std::string& out, double v, bool add_dot_zero) {
    // NaN and the infinities skip the digit logic. NaN is printed without a sign, and infinities
    // keep theirs.
    if (std::isnan(v)) {
        out += "nan";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-inf" : "inf";
        return;
    }
    char buf[64];
    // Without a precision, to_chars in scientific format gives the shortest digits that read back
    // to the same double. 0.1 becomes "1e-01" and 123.5 becomes "1.235e+02"; the rest of the
    // function rearranges these digits.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    bool negative = false;
    // The sign is removed so that only digits and the exponent remain to parse. It is written back
    // before the zero check, so negative zero prints as -0.0.
    if (!s.empty() && s[0] == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    // The mantissa digits are collected without the point and the exponent is parsed after the
    // 'e'. For "1.235e+02" this gives digits "1235" and exponent 2, and decpt below becomes 3.
    size_t e = s.find('e');
    std::string digits;
    for (char c : s.substr(0, e)) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    int decpt = exponent + 1;  // value = 0.digits * 10^decpt
    if (negative) out.push_back('-');
    // Zero of either sign is written here directly: 0.0 for a float and 0 for an imaginary part,
    // which then becomes 0j.
    if (v == 0) {
        out += add_dot_zero ? "0.0" : "0";
        return;
    }
    // Scientific form writes the first digit, a point and the rest when more digits follow, then a
    // signed exponent of at least two digits. 1e16 has decpt 17 and gives 1e+16. 0.0001 has decpt
    // -3 and stays positional as 0.0001, while 0.00001 has decpt -4 and gives 1e-05.
    if (decpt <= -4 || decpt > 16) {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1, std::string::npos);
        }
        char eb[16];
        std::snprintf(eb, sizeof eb, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += eb;
        return;
    }
    // For values below 1, "0." is followed by -decpt zeros and then the digits. 0.00123 has digits
    // "123" and decpt -2, which gives 0.00123.
    if (decpt <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-decpt), '0');
        out += digits;
        return;
    }
    // Whole numbers pad the digits with zeros up to decpt. 1200.0 has digits "12" and decpt 4,
    // giving 1200; floats then add ".0", while an imaginary part stays 1200 and becomes 1200j.
    if (static_cast<size_t>(decpt) >= digits.size()) {
        out += digits;
        out.append(static_cast<size_t>(decpt) - digits.size(), '0');
        if (add_dot_zero) out += ".0";
        return;
    }
    // In every other case the point falls inside the digits: digits "1235" with decpt 3 gives
    // 123.5.
    out.append(digits, 0, static_cast<size_t>(decpt));
    out.push_back('.');
    out.append(digits, static_cast<size_t>(decpt), std::string::npos);
}

}  // namespace

// Float reprs always carry a fraction or an exponent, so 2.0 is written as 2.0, never 2.
void append_float_repr(std::string& out, double value) { append_double(out, value, true); }

// Only the imaginary part is written, with no forced ".0", then j: 2.0 gives 2j and 1.5 gives
// 1.5j.
void append_imaginary_repr(std::string& out, double imag) {
    append_double(out, imag, false);
    out.push_back('j');
}

// Converts the source text of an integer literal to plain decimal digits. Underscores are dropped
// first. A 0x, 0o or 0b prefix in either case selects the base. Decimal literals only lose their
// leading zeros, so "000" gives 0 and "1_000" gives 1000. Other bases go through base-10^9 limbs,
// so values wider than 64 bits stay exact.
std::string integer_literal_decimal(std::string_view literal) {
    std::string digits;
    for (char c : literal) {
        if (c != '_') digits.push_back(c);
    }
    unsigned base = 10;
    size_t i = 0;
    if (digits.size() > 1 && digits[0] == '0') {
        // OR-ing with 0x20 lowercases an ASCII letter, so 0X and 0x are treated alike. A second
        // character such as '0' in "00" matches no prefix and leaves the base at 10.
        char p = static_cast<char>(digits[1] | 0x20);
        if (p == 'x') base = 16, i = 2;
        else if (p == 'o') base = 8, i = 2;
        else if (p == 'b') base = 2, i = 2;
    }
    if (base == 10) {
        size_t nz = digits.find_first_not_of('0');
        return nz == std::string::npos ? "0" : digits.substr(nz);
    }
    // Little-endian limbs of 10^9.
    std::vector<uint32_t> limbs{0};
    // Each digit multiplies the whole number by base and adds the digit, carrying from the low
    // limb upward. A carry left after the top limb becomes a new limb. For "0x1F", '1' gives limbs
    // [1], then 'F' gives 1*16+15, which is [31].
    for (; i < digits.size(); ++i) {
        char c = digits[i];
        // Letter digits in either case map to 10 through 15 through the same lowercasing trick.
        uint32_t d = c <= '9' ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>((c | 0x20) - 'a' + 10);
        uint64_t carry = d;
        for (uint32_t& limb : limbs) {
            // A limb is below 10^9 and base is at most 16, so the product plus carry fits easily
            // in 64 bits.
            uint64_t v = static_cast<uint64_t>(limb) * base + carry;
            limb = static_cast<uint32_t>(v % 1000000000u);
            carry = v / 1000000000u;
        }
        if (carry) limbs.push_back(static_cast<uint32_t>(carry));
    }
    // The top limb is printed without padding and each lower limb as exactly nine digits. Limbs
    // [5, 1], meaning 1*10^9+5, print as 1000000005.
    std::string out = std::to_string(limbs.back());
    // The test k-- > 0 walks k from size-2 down to 0 without an unsigned value going below zero.
    for (size_t k = limbs.size() - 1; k-- > 0;) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%09u", limbs[k]);
        out += buf;
    }
    return out;
}

// ---------------------------------------------------------------------------
// ast.dump

namespace {

// Writes one node tree into out by recursion through node(). m_index turns source offsets into
// line and column numbers, and these are only used when attributes are requested. The text must be
// the same source that the node ranges index into.
class Dumper {
public:
    Dumper(std::string_view text, bool attributes) : m_index(text), m_attributes(attributes) {}

    std::string out;

    void node(const Node* n);

private:
    // One node being written: `Name(` then fields separated by ", ".
    struct Call {
        Dumper& d;
        // Tracks whether a ", " separator is needed before the next field.
        bool first = true;
        Call(Dumper& dumper, std::string_view name) : d(dumper) {
            d.out += name;
            d.out.push_back('(');
        }
        // Writes the separator and "k="; each caller then appends the value straight into out.
        void key(const char* k) {
            if (!first) d.out += ", ";
            first = false;
            d.out += k;
            d.out.push_back('=');
        }
        // A null child is left out entirely rather than written as k=None.
        void child(const char* k, const Node* n) {
            if (!n) return;
            key(k);
            d.node(n);
        }
        // An empty list is left out. Null entries inside a non-empty list are written as None, so
        // the positions of the other entries stay aligned.
        template <typename T>
        void list(const char* k, NodeList<T> items) {
            if (items.empty()) return;
            key(k);
            d.out.push_back('[');
            for (uint32_t i = 0; i < items.size(); ++i) {
                if (i) d.out += ", ";
                if (items[i]) {
                    d.node(items[i]);
                } else {
                    d.out += "None";
                }
            }
            d.out.push_back(']');
        }
        // Writes a list of plain strings, such as Global names, as quoted reprs; an empty list is
        // left out.
        void names(const char* k, Span<std::string_view> items) {
            if (items.empty()) return;
            key(k);
            d.out.push_back('[');
            for (uint32_t i = 0; i < items.size(); ++i) {
                if (i) d.out += ", ";
                append_str_repr(d.out, items[i]);
            }
            d.out.push_back(']');
        }
        // An empty identifier is treated as absent and left out, so an empty name and a missing
        // one dump the same way.
        void ident(const char* k, std::string_view s) {
            if (s.empty()) return;
            key(k);
            append_str_repr(d.out, s);
        }
        // Integers are always written, including 0.
        void integer(const char* k, long long v) {
            key(k);
            d.out += std::to_string(v);
        }
        // Operator and context names are written as argument-free calls, such as Add() or Load().
        void word(const char* k, std::string_view w) {
            key(k);
            d.out += w;
            d.out += "()";
        }
        // Must be the last call on a Call, because it closes the parenthesis. With attributes on,
        // the node's start and end offsets each become a line and a column. A null n marks a kind
        // that carries no positions, and then only ")" is written.
        void end(const Node* n) {
            if (d.m_attributes && n) {
                key("lineno");
                d.out += std::to_string(d.m_index.line(n->range.start));
                key("col_offset");
                d.out += std::to_string(d.m_index.column(n->range.start));
                key("end_lineno");
                d.out += std::to_string(d.m_index.line(n->range.end));
                key("end_col_offset");
                d.out += std::to_string(d.m_index.column(n->range.end));
            }
            d.out.push_back(')');
        }
    };

    // The value field is always present. Int values are rebuilt from the literal text, so 0x10
    // dumps as 16. kind='u' is added only for u-prefixed strings.
    void constant(const Constant* c) {
        Call f(*this, "Constant");
        f.key("value");
        switch (c->value_kind) {
            case ConstantKind::None: out += "None"; break;
            case ConstantKind::True: out += "True"; break;
            case ConstantKind::False: out += "False"; break;
            case ConstantKind::Ellipsis: out += "Ellipsis"; break;
            case ConstantKind::Int: out += integer_literal_decimal(c->value); break;
            case ConstantKind::Float: append_float_repr(out, c->float_value); break;
            case ConstantKind::Complex: append_imaginary_repr(out, c->float_value); break;
            case ConstantKind::Str: append_str_repr(out, c->value); break;
            case ConstantKind::Bytes: append_bytes_repr(out, c->value); break;
        }
        if (c->u_prefix) {
            f.key("kind");
            out += "'u'";
        }
        f.end(c);
    }

    // Declared before m_attributes, which matches the constructor's initializer order.
    LineIndex m_index;
    bool m_attributes;
};

// Dispatches on n->kind. Each static_cast relies on the kind matching the concrete node type. Each
// case opens a Call named by node_kind_name, writes the fields in their output order and then
// calls end. n must not be null; null children are filtered out earlier by Call::child and
// Call::list.
void Dumper::node(const Node* n) {
    std::string_view kind = node_kind_name(n->kind);
    switch (n->kind) {
        case NodeKind::Module: {
            Call f(*this, kind);
            f.list("body", static_cast<const Module*>(n)->body);
            // Module passes nullptr, so it never gets position fields, even when attributes are
            // on.
            f.end(nullptr);
            return;
        }
        case NodeKind::FunctionDef:
        // The sync and async forms share one layout, and only the name from node_kind_name tells
        // them apart. For, With and Try pair up the same way.
        case NodeKind::AsyncFunctionDef: {
            auto* s = static_cast<const FunctionDef*>(n);
            Call f(*this, kind);
            f.ident("name", s->name);
            f.child("args", s->args);
            f.list("body", s->body);
            f.list("decorator_list", s->decorator_list);
            f.child("returns", s->returns);
            f.list("type_params", s->type_params);
            f.end(n);
            return;
        }
        case NodeKind::ClassDef: {
            auto* s = static_cast<const ClassDef*>(n);
            Call f(*this, kind);
            f.ident("name", s->name);
            f.list("bases", s->bases);
            f.list("keywords", s->keywords);
            f.list("body", s->body);
            f.list("decorator_list", s->decorator_list);
            f.list("type_params", s->type_params);
            f.end(n);
            return;
        }
        case NodeKind::Return: {
            Call f(*this, kind);
            f.child("value", static_cast<const Return*>(n)->value);
            f.end(n);
            return;
        }
        case NodeKind::Delete: {
            Call f(*this, kind);
            f.list("targets", static_cast<const Delete*>(n)->targets);
            f.end(n);
            return;
        }
        case NodeKind::Assign: {
            auto* s = static_cast<const Assign*>(n);
            Call f(*this, kind);
            f.list("targets", s->targets);
            f.child("value", s->value);
            f.end(n);
            return;
        }
        case NodeKind::TypeAlias: {
            auto* s = static_cast<const TypeAlias*>(n);
            Call f(*this, kind);
            f.child("name", s->name);
            f.list("type_params", s->type_params);
            f.child("value", s->value);
            f.end(n);
            return;
        }
        case NodeKind::AugAssign: {
            auto* s = static_cast<const AugAssign*>(n);
            Call f(*this, kind);
            f.child("target", s->target);
            f.word("op", to_string(s->op));
            f.child("value", s->value);
            f.end(n);
            return;
        }
        case NodeKind::AnnAssign: {
            auto* s = static_cast<const AnnAssign*>(n);
            Call f(*this, kind);
            f.child("target", s->target);
            f.child("annotation", s->annotation);
            f.child("value", s->value);
            // simple is written as 0 or 1, not as a bool.
            f.integer("simple", s->simple ? 1 : 0);
            f.end(n);
            return;
        }
        case NodeKind::For:
        case NodeKind::AsyncFor: {
            auto* s = static_cast<const For*>(n);
            Call f(*this, kind);
            f.child("target", s->target);
            f.child("iter", s->iter);
            f.list("body", s->body);
            f.list("orelse", s->orelse);
            f.end(n);
            return;
        }
        case NodeKind::While: {
            auto* s = static_cast<const While*>(n);
            Call f(*this, kind);
            f.child("test", s->test);
            f.list("body", s->body);
            f.list("orelse", s->orelse);
            f.end(n);
            return;
        }
        case NodeKind::If: {
            auto* s = static_cast<const If*>(n);
            Call f(*this, kind);
            f.child("test", s->test);
            f.list("body", s->body);
            f.list("orelse", s->orelse);
            f.end(n);
            return;
        }
        case NodeKind::With:
        case NodeKind::AsyncWith: {
            auto* s = static_cast<const With*>(n);
            Call f(*this, kind);
            f.list("items", s->items);
            f.list("body", s->body);
            f.end(n);
            return;
        }
        case NodeKind::Match: {
            auto* s = static_cast<const Match*>(n);
            Call f(*this, kind);
            f.child("subject", s->subject);
            f.list("cases", s->cases);
            f.end(n);
            return;
        }
        case NodeKind::Raise: {
            auto* s = static_cast<const Raise*>(n);
            Call f(*this, kind);
            f.child("exc", s->exc);
            f.child("cause", s->cause);
            f.end(n);
            return;
        }
        case NodeKind::Try:
        case NodeKind::TryStar: {
            auto* s = static_cast<const Try*>(n);
            Call f(*this, kind);
            f.list("body", s->body);
            f.list("handlers", s->handlers);
            f.list("orelse", s->orelse);
            f.list("finalbody", s->finalbody);
            f.end(n);
            return;
        }
        case NodeKind::Assert: {
            auto* s = static_cast<const Assert*>(n);
            Call f(*this, kind);
            f.child("test", s->test);
            f.child("msg", s->msg);
            f.end(n);
            return;
        }
        case NodeKind::Import: {
            Call f(*this, kind);
            f.list("names", static_cast<const Import*>(n)->names);
            f.end(n);
            return;
        }
        case NodeKind::ImportFrom: {
            auto* s = static_cast<const ImportFrom*>(n);
            Call f(*this, kind);
            f.ident("module", s->module);
            f.list("names", s->names);
            // level is always written, and it is 0 for an absolute import.
            f.integer("level", s->level);
            f.end(n);
            return;
        }
        case NodeKind::Global: {
            Call f(*this, kind);
            f.names("names", static_cast<const Global*>(n)->names);
            f.end(n);
            return;
        }
        case NodeKind::Nonlocal: {
            Call f(*this, kind);
            f.names("names", static_cast<const Nonlocal*>(n)->names);
            f.end(n);
            return;
        }
        case NodeKind::Expr: {
            Call f(*this, kind);
            f.child("value", static_cast<const ExprStmt*>(n)->value);
            f.end(n);
            return;
        }
        case NodeKind::Pass:
        case NodeKind::Break:
        case NodeKind::Continue: {
            // These statements have no fields, so only their positions, if requested, go between
            // the parentheses.
            Call f(*this, kind);
            f.end(n);
            return;
        }
        case NodeKind::BoolOp: {
            auto* e = static_cast<const BoolOp*>(n);
            Call f(*this, kind);
            f.word("op", to_string(e->op));
            f.list("values", e->values);
            f.end(n);
            return;
        }
        case NodeKind::NamedExpr: {
            auto* e = static_cast<const NamedExpr*>(n);
            Call f(*this, kind);
            f.child("target", e->target);
            f.child("value", e->value);
            f.end(n);
            return;
        }
        case NodeKind::BinOp: {
            auto* e = static_cast<const BinOp*>(n);
            Call f(*this, kind);
            f.child("left", e->left);
            f.word("op", to_string(e->op));
            f.child("right", e->right);
            f.end(n);
            return;
        }
        case NodeKind::UnaryOp: {
            auto* e = static_cast<const UnaryOp*>(n);
            Call f(*this, kind);
            f.word("op", to_string(e->op));
            f.child("operand", e->operand);
            f.end(n);
            return;
        }
        case NodeKind::Lambda: {
            auto* e = static_cast<const Lambda*>(n);
            Call f(*this, kind);
            f.child("args", e->args);
            f.child("body", e->body);
            f.end(n);
            return;
        }
        case NodeKind::IfExp: {
            auto* e = static_cast<const IfExp*>(n);
            Call f(*this, kind);
            f.child("test", e->test);
            f.child("body", e->body);
            f.child("orelse", e->orelse);
            f.end(n);
            return;
        }
        case NodeKind::Dict: {
            auto* e = static_cast<const Dict*>(n);
            Call f(*this, kind);
            f.list("keys", e->keys);
            f.list("values", e->values);
            f.end(n);
            return;
        }
        case NodeKind::Set: {
            Call f(*this, kind);
            f.list("elts", static_cast<const Set*>(n)->elts);
            f.end(n);
            return;
        }
        case NodeKind::ListComp:
        case NodeKind::SetComp:
        case NodeKind::GeneratorExp: {
            auto* e = static_cast<const Comp*>(n);
            Call f(*this, kind);
            f.child("elt", e->elt);
            f.list("generators", e->generators);
            f.end(n);
            return;
        }
        case NodeKind::DictComp: {
            auto* e = static_cast<const DictComp*>(n);
            Call f(*this, kind);
            f.child("key", e->key);
            f.child("value", e->value);
            f.list("generators", e->generators);
            f.end(n);
            return;
        }
        case NodeKind::Await:
        case NodeKind::Yield:
        case NodeKind::YieldFrom: {
            // The three kinds are distinct types, so value is picked by kind before the Call
            // opens.
            const Expr* value = n->kind == NodeKind::Await   ? static_cast<const Await*>(n)->value
                                : n->kind == NodeKind::Yield ? static_cast<const Yield*>(n)->value
                                                             : static_cast<const YieldFrom*>(n)->value;
            Call f(*this, kind);
            f.child("value", value);
            f.end(n);
            return;
        }
        case NodeKind::Compare: {
            auto* e = static_cast<const Compare*>(n);
            Call f(*this, kind);
            f.child("left", e->left);
            // ops is written inline and always appears, even when empty, unlike lists written
            // through Call::list; each operator is written as Name().
            f.key("ops");
            out.push_back('[');
            for (uint32_t i = 0; i < e->ops.size(); ++i) {
                if (i) out += ", ";
                out += to_string(e->ops[i]);
                out += "()";
            }
            out.push_back(']');
            f.list("comparators", e->comparators);
            f.end(n);
            return;
        }
        case NodeKind::Call: {
            // Inside Dumper, the bare name Call means the Dumper::Call writer, so the AST node
            // type needs its full namespace.
            auto* e = static_cast<const vorn::python::Call*>(n);
            Call f(*this, kind);
            f.child("func", e->func);
            f.list("args", e->args);
            f.list("keywords", e->keywords);
            f.end(n);
            return;
        }
        case NodeKind::FormattedValue: {
            auto* e = static_cast<const FormattedValue*>(n);
            Call f(*this, kind);
            f.child("value", e->value);
            // conversion is always written, as its stored integer.
            f.integer("conversion", e->conversion);
            f.child("format_spec", e->format_spec);
            f.end(n);
            return;
        }
        case NodeKind::Interpolation: {
            auto* e = static_cast<const Interpolation*>(n);
            Call f(*this, kind);
            f.child("value", e->value);
            // str is always written, even when empty, unlike fields written through ident.
            f.key("str");
            append_str_repr(out, e->str);
            f.integer("conversion", e->conversion);
            f.child("format_spec", e->format_spec);
            f.end(n);
            return;
        }
        case NodeKind::JoinedStr: {
            Call f(*this, kind);
            f.list("values", static_cast<const JoinedStr*>(n)->values);
            f.end(n);
            return;
        }
        case NodeKind::TemplateStr: {
            Call f(*this, kind);
            f.list("values", static_cast<const TemplateStr*>(n)->values);
            f.end(n);
            return;
        }
        case NodeKind::Constant: constant(static_cast<const Constant*>(n)); return;
        case NodeKind::Attribute: {
            auto* e = static_cast<const Attribute*>(n);
            Call f(*this, kind);
            f.child("value", e->value);
            f.ident("attr", e->attr);
            f.word("ctx", to_string(e->ctx));
            f.end(n);
            return;
        }
        case NodeKind::Subscript: {
            auto* e = static_cast<const Subscript*>(n);
            Call f(*this, kind);
            f.child("value", e->value);
            f.child("slice", e->slice);
            f.word("ctx", to_string(e->ctx));
            f.end(n);
            return;
        }
        case NodeKind::Starred: {
            auto* e = static_cast<const Starred*>(n);
            Call f(*this, kind);
            f.child("value", e->value);
            f.word("ctx", to_string(e->ctx));
            f.end(n);
            return;
        }
        case NodeKind::Name: {
            auto* e = static_cast<const Name*>(n);
            Call f(*this, kind);
            f.ident("id", e->id);
            f.word("ctx", to_string(e->ctx));
            f.end(n);
            return;
        }
        case NodeKind::List: {
            auto* e = static_cast<const List*>(n);
            Call f(*this, kind);
            f.list("elts", e->elts);
            f.word("ctx", to_string(e->ctx));
            f.end(n);
            return;
        }
        case NodeKind::Tuple: {
            auto* e = static_cast<const Tuple*>(n);
            Call f(*this, kind);
            f.list("elts", e->elts);
            f.word("ctx", to_string(e->ctx));
            f.end(n);
            return;
        }
        case NodeKind::Slice: {
            auto* e = static_cast<const Slice*>(n);
            Call f(*this, kind);
            f.child("lower", e->lower);
            f.child("upper", e->upper);
            f.child("step", e->step);
            f.end(n);
            return;
        }
        case NodeKind::MatchValue: {
            Call f(*this, kind);
            f.child("value", static_cast<const MatchValue*>(n)->value);
            f.end(n);
            return;
        }
        case NodeKind::MatchSingleton: {
            Call f(*this, kind);
            f.key("value");
            ConstantKind v = static_cast<const MatchSingleton*>(n)->value;
            // Any value other than None or True prints as False.
            out += v == ConstantKind::None ? "None" : v == ConstantKind::True ? "True" : "False";
            f.end(n);
            return;
        }
        case NodeKind::MatchSequence: {
            Call f(*this, kind);
            f.list("patterns", static_cast<const MatchSequence*>(n)->patterns);
            f.end(n);
            return;
        }
        case NodeKind::MatchMapping: {
            auto* p = static_cast<const MatchMapping*>(n);
            Call f(*this, kind);
            f.list("keys", p->keys);
            f.list("patterns", p->patterns);
            f.ident("rest", p->rest);
            f.end(n);
            return;
        }
        case NodeKind::MatchClass: {
            auto* p = static_cast<const MatchClass*>(n);
            Call f(*this, kind);
            f.child("cls", p->cls);
            f.list("patterns", p->patterns);
            f.names("kwd_attrs", p->kwd_attrs);
            f.list("kwd_patterns", p->kwd_patterns);
            f.end(n);
            return;
        }
        case NodeKind::MatchStar: {
            Call f(*this, kind);
            f.ident("name", static_cast<const MatchStar*>(n)->name);
            f.end(n);
            return;
        }
        case NodeKind::MatchAs: {
            auto* p = static_cast<const MatchAs*>(n);
            Call f(*this, kind);
            f.child("pattern", p->pattern);
            f.ident("name", p->name);
            f.end(n);
            return;
        }
        case NodeKind::MatchOr: {
            Call f(*this, kind);
            f.list("patterns", static_cast<const MatchOr*>(n)->patterns);
            f.end(n);
            return;
        }
        case NodeKind::TypeVar: {
            auto* t = static_cast<const TypeVar*>(n);
            Call f(*this, kind);
            f.ident("name", t->name);
            f.child("bound", t->bound);
            f.child("default_value", t->default_value);
            f.end(n);
            return;
        }
        case NodeKind::ParamSpec: {
            auto* t = static_cast<const ParamSpec*>(n);
            Call f(*this, kind);
            f.ident("name", t->name);
            f.child("default_value", t->default_value);
            f.end(n);
            return;
        }
        case NodeKind::TypeVarTuple: {
            auto* t = static_cast<const TypeVarTuple*>(n);
            Call f(*this, kind);
            f.ident("name", t->name);
            f.child("default_value", t->default_value);
            f.end(n);
            return;
        }
        case NodeKind::ExceptHandler: {
            auto* h = static_cast<const ExceptHandler*>(n);
            Call f(*this, kind);
            f.child("type", h->type);
            f.ident("name", h->name);
            f.list("body", h->body);
            f.end(n);
            return;
        }
        case NodeKind::Arguments: {
            auto* a = static_cast<const Arguments*>(n);
            Call f(*this, kind);
            f.list("posonlyargs", a->posonlyargs);
            f.list("args", a->args);
            f.child("vararg", a->vararg);
            f.list("kwonlyargs", a->kwonlyargs);
            f.list("kw_defaults", a->kw_defaults);
            f.child("kwarg", a->kwarg);
            f.list("defaults", a->defaults);
            // Arguments, WithItem, MatchCase and Comprehension pass nullptr, so they get no
            // position fields.
            f.end(nullptr);
            return;
        }
        case NodeKind::Arg: {
            auto* a = static_cast<const Arg*>(n);
            Call f(*this, kind);
            f.ident("arg", a->arg);
            f.child("annotation", a->annotation);
            f.end(n);
            return;
        }
        case NodeKind::Keyword: {
            auto* k = static_cast<const Keyword*>(n);
            Call f(*this, kind);
            f.ident("arg", k->arg);
            f.child("value", k->value);
            f.end(n);
            return;
        }
        case NodeKind::Alias: {
            auto* a = static_cast<const Alias*>(n);
            Call f(*this, kind);
            f.ident("name", a->name);
            f.ident("asname", a->asname);
            f.end(n);
            return;
        }
        case NodeKind::WithItem: {
            auto* w = static_cast<const WithItem*>(n);
            Call f(*this, kind);
            f.child("context_expr", w->context_expr);
            f.child("optional_vars", w->optional_vars);
            f.end(nullptr);
            return;
        }
        case NodeKind::MatchCase: {
            auto* c = static_cast<const MatchCase*>(n);
            Call f(*this, kind);
            f.child("pattern", c->pattern);
            f.child("guard", c->guard);
            f.list("body", c->body);
            f.end(nullptr);
            return;
        }
        case NodeKind::Comprehension: {
            auto* c = static_cast<const Comprehension*>(n);
            Call f(*this, kind);
            f.child("target", c->target);
            f.child("iter", c->iter);
            f.list("ifs", c->ifs);
            // is_async is written as 0 or 1.
            f.integer("is_async", c->is_async ? 1 : 0);
            f.end(nullptr);
            return;
        }
    }
}

}  // namespace

// Builds a Dumper over text, writes the whole module into it and moves the result out. With
// include_attributes on, every node that takes positions gets lineno, col_offset, end_lineno and
// end_col_offset from its range.
std::string dump_module(const Module& module, std::string_view text, bool include_attributes) {
    Dumper d(text, include_attributes);
    d.node(&module);
    return std::move(d.out);
}

}  // namespace vorn::python
