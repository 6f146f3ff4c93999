// JSON through nlohmann/json, kept inside this one translation unit so that
// its heavy header is compiled once. Writing goes through ordered_json (member
// order as given); reading goes through a SAX handler so that repeated member
// names survive into our Value for the callers that must reject them.
#include "platform/json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <optional>

namespace vorn::json {

namespace {

using Ordered = nlohmann::ordered_json;

Ordered to_nlohmann(const Value& value) {
    struct Visitor {
        Ordered operator()(std::nullptr_t) const { return nullptr; }
        Ordered operator()(bool b) const { return b; }
        Ordered operator()(std::int64_t i) const { return i; }
        Ordered operator()(std::uint64_t u) const { return u; }
        Ordered operator()(double d) const {
            if (!std::isfinite(d)) return nullptr;
            return d;
        }
        Ordered operator()(const std::string& s) const { return s; }
        Ordered operator()(const Array& a) const {
            Ordered out = Ordered::array();
            for (const auto& v : a) out.push_back(to_nlohmann(v));
            return out;
        }
        Ordered operator()(const Object& o) const {
            Ordered out = Ordered::object();
            for (const auto& [k, v] : o) out[k] = to_nlohmann(v);
            return out;
        }
    };
    return std::visit(Visitor{}, value.data);
}

std::string dump(const Value& value, int indent) {
    // Strings we are given are valid UTF-8 (paths and outputs are converted
    // lossily before they get here); replace keeps a stray byte from throwing.
    return to_nlohmann(value).dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Builds a Value from SAX events. Containers under construction sit on a
// stack; a finished value is attached to its parent (or becomes the root).
class Builder : public nlohmann::json_sax<nlohmann::json> {
public:
    using json = nlohmann::json;

    bool null() override { return put(Value(nullptr)); }
    bool boolean(bool b) override { return put(Value(b)); }
    bool number_integer(json::number_integer_t i) override { return put(Value(std::int64_t{i})); }
    // Non-negative integers arrive here; keep them signed whenever they fit so
    // that readers have one integer kind to look at below 2^63.
    bool number_unsigned(json::number_unsigned_t u) override {
        if (u <= static_cast<json::number_unsigned_t>(INT64_MAX)) return put(Value(static_cast<std::int64_t>(u)));
        return put(Value(std::uint64_t{u}));
    }
    bool number_float(json::number_float_t d, const json::string_t&) override { return put(Value(double{d})); }
    bool string(json::string_t& s) override { return put(Value(std::move(s))); }
    bool binary(json::binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        m_stack.emplace_back(Object{}, std::string());
        return true;
    }
    bool key(json::string_t& k) override {
        m_stack.back().second = std::move(k);
        return true;
    }
    bool end_object() override { return finish(); }
    bool start_array(std::size_t) override {
        m_stack.emplace_back(Array{}, std::string());
        return true;
    }
    bool end_array() override { return finish(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        std::string what = ex.what();
        // Drop the library's "[json.exception.parse_error.101] " tag.
        if (auto pos = what.find("] "); pos != std::string::npos && !what.empty() && what[0] == '[') {
            what.erase(0, pos + 2);
        }
        m_error = std::move(what);
        return false;
    }

    Value m_root;
    std::string m_error;

private:
    bool put(Value v) {
        if (m_stack.empty()) {
            m_root = std::move(v);
            return true;
        }
        auto& [container, pending_key] = m_stack.back();
        if (auto* obj = std::get_if<Object>(&container.data)) {
            obj->emplace_back(std::move(pending_key), std::move(v));
        } else {
            std::get<Array>(container.data).push_back(std::move(v));
        }
        return true;
    }
    bool finish() {
        Value done = std::move(m_stack.back().first);
        m_stack.pop_back();
        return put(std::move(done));
    }

    std::vector<std::pair<Value, std::string>> m_stack;
};

// The value of the four hexadecimal digits at text[at], if there are four.
std::optional<unsigned> hex4_at(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

// Python's json.dumps writes a text holding a lone surrogate (a byte that
// could not be decoded, kept by surrogateescape) as a "\udcff" escape, which
// no UTF-8 text can hold. Such an escape reads as U+FFFD, as every other text
// from outside does when it is not valid. Escapes are rewritten in place, the
// text keeping its length, so a later error still names the right column.
// Returns `text` itself when nothing needs rewriting.
std::string_view with_lone_surrogates_replaced(std::string_view text, std::string& rewritten) {
    if (text.find("\\u") == std::string_view::npos) return text;
    auto is_high = [](unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    auto is_low = [](unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            in_string = !in_string;
            continue;
        }
        if (!in_string || c != '\\') continue;
        if (i + 1 == text.size()) break;
        if (text[i + 1] != 'u') {
            ++i;  // the escaped character, a quote or a backslash among them
            continue;
        }
        const std::optional<unsigned> unit = hex4_at(text, i + 2);
        if (!unit) continue;  // the reader reports it
        if (is_high(*unit) && i + 7 < text.size() && text[i + 6] == '\\' && text[i + 7] == 'u') {
            if (auto next = hex4_at(text, i + 8); next && is_low(*next)) {
                i += 11;  // a pair
                continue;
            }
        }
        if (is_high(*unit) || is_low(*unit)) {
            if (rewritten.empty()) rewritten.assign(text);
            rewritten.replace(i + 2, 4, "fffd");
        }
        i += 5;
    }
    return rewritten.empty() ? text : std::string_view(rewritten);
}

}  // namespace

std::string dump_compact(const Value& value) { return dump(value, -1); }

std::string dump_pretty(const Value& value) { return dump(value, 2); }

Expected<Value> parse(std::string_view given) {
    std::string rewritten;
    const std::string_view text = with_lone_surrogates_replaced(given, rewritten);
    Builder builder;
    bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                        nlohmann::json::input_format_t::json, true);
    if (!ok) {
        if (builder.m_error.empty()) builder.m_error = "invalid JSON";
        return unexpected(std::move(builder.m_error));
    }
    return std::move(builder.m_root);
}

}  // namespace vorn::json
