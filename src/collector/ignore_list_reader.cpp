// The ignore list reader of ignore_list_reader.h. pytest reads a list once
// the conftest has run, so an assignment replaces what came before it and an
// extension adds to it, in statement order.
#include "collector/ignore_list_reader.h"

#include "params/names.h"
#include "python/parser.h"

namespace vorn {

namespace py = vorn::python;

namespace {

bool is_ignore_list(std::string_view name) { return name == "collect_ignore" || name == "collect_ignore_glob"; }

}  // namespace

void IgnoreListReader::assign(std::string_view name, const py::Expr& value, bool unconditional) {
    if (is_ignore_list(name)) {
        update_list(name, value, unconditional, true);
    } else {
        track_literal_list(name, value, unconditional, true);
    }
}

void IgnoreListReader::aug_assign(std::string_view name, bool adds, const py::Expr& value, bool unconditional) {
    if (!is_ignore_list(name)) {
        if (adds) {
            track_literal_list(name, value, unconditional, false);
        } else {
            forget_literal_list(name);
        }
        return;
    }
    if (!adds) {
        m_info.ignore_hook = true;
        return;
    }
    update_list(name, value, unconditional, false);
}

bool IgnoreListReader::method_call(std::string_view name, std::string_view method, const py::Expr& argument,
                                   bool unconditional) {
    if (method != "append" && method != "extend") return false;
    if (is_ignore_list(name)) {
        if (method == "extend") {
            update_list(name, argument, unconditional, false);
        } else if (auto text = py::string_literal_text(argument)) {
            add_entries(name, {std::string(*text)}, unconditional, false);
        } else {
            m_info.ignore_hook = true;
        }
        return true;
    }
    const auto found = m_literal_lists.find(name);
    if (found == m_literal_lists.end()) return false;
    if (method == "extend") {
        track_literal_list(name, argument, unconditional, false);
    } else if (auto text = py::string_literal_text(argument); text && unconditional) {
        found->second.emplace_back(*text);
    } else {
        m_literal_lists.erase(found);
    }
    return false;
}

// The strings of a list or tuple of string literals, of a name bound to one,
// or of a sum of those; none for anything else.
std::optional<std::vector<std::string>> IgnoreListReader::entries_of(const py::Expr& value) const {
    if (const auto* elements = sequence_elements(value)) {
        if (!all_string_literals(*elements)) return std::nullopt;
        std::vector<std::string> out;
        string_literals(out, *elements);
        return out;
    }
    if (const auto* name = value.as<py::Name>()) {
        const auto found = m_literal_lists.find(name->id);
        if (found == m_literal_lists.end()) return std::nullopt;
        return found->second;
    }
    if (const auto* sum = value.as<py::BinOp>(); sum && sum->op == py::BinaryOperator::Add) {
        std::optional<std::vector<std::string>> left = entries_of(*sum->left);
        std::optional<std::vector<std::string>> right = entries_of(*sum->right);
        if (!left || !right) return std::nullopt;
        left->insert(left->end(), right->begin(), right->end());
        return left;
    }
    return std::nullopt;
}

// An assignment (`replaces`) or extension of an ignore list. What a statement
// under a condition vorn cannot decide adds may or may not be in the list,
// and what such an assignment replaces may or may not be gone.
void IgnoreListReader::update_list(std::string_view target, const py::Expr& value, bool unconditional,
                                   bool replaces) {
    std::optional<std::vector<std::string>> entries = entries_of(value);
    if (!entries) {
        m_info.ignore_hook = true;
        entries.emplace();
        if (const auto* elements = sequence_elements(value)) string_literals(*entries, *elements);
    }
    add_entries(target, std::move(*entries), unconditional, replaces);
}

void IgnoreListReader::add_entries(std::string_view target, std::vector<std::string> entries, bool unconditional,
                                   bool replaces) {
    IgnoreList& list = target == "collect_ignore" ? m_info.collect_ignore : m_info.collect_ignore_glob;
    if (replaces && unconditional) {
        list.entries.clear();
        list.maybe.clear();
    } else if (replaces) {
        list.maybe.insert(list.maybe.end(), list.entries.begin(), list.entries.end());
        list.entries.clear();
    }
    std::vector<std::string>& out = unconditional ? list.entries : list.maybe;
    out.insert(out.end(), entries.begin(), entries.end());
    // Extending a list that was never set fails at import, so it is set.
    if (unconditional) {
        list.set = StaticTruth::True;
    } else if (list.set == StaticTruth::False) {
        list.set = StaticTruth::Unknown;
    }
}

// A name stays known only while every statement on it surely runs and binds
// or extends it with string literals.
void IgnoreListReader::track_literal_list(std::string_view name, const py::Expr& value, bool unconditional,
                                          bool replaces) {
    std::optional<std::vector<std::string>> entries = unconditional ? entries_of(value) : std::nullopt;
    const auto found = m_literal_lists.find(name);
    if (!entries || (!replaces && found == m_literal_lists.end())) {
        if (found != m_literal_lists.end()) m_literal_lists.erase(found);
        return;
    }
    if (replaces) {
        m_literal_lists.insert_or_assign(std::string(name), std::move(*entries));
    } else {
        found->second.insert(found->second.end(), entries->begin(), entries->end());
    }
}

void IgnoreListReader::forget_literal_list(std::string_view name) {
    if (const auto found = m_literal_lists.find(name); found != m_literal_lists.end()) m_literal_lists.erase(found);
}

}  // namespace vorn
