// JSON through nlohmann/json, kept inside this one translation unit so that
// its heavy header is compiled once. Writing goes through ordered_json (member
// order as given); reading goes through a SAX handler so that repeated member
// names survive into our Value for the callers that must reject them.
#include "platform/json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>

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

}  // namespace

std::string dump_compact(const Value& value) { return dump(value, -1); }

std::string dump_pretty(const Value& value) { return dump(value, 2); }

Expected<Value> parse(std::string_view text) {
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
