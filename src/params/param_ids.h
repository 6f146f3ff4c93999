// Parametrize ids worked out from the syntax tree: the ids of one parametrize
// call for the common literal forms, the rendering of one value as pytest
// would show it, and the expansion of a test name into its cases. Whatever
// cannot be known before pytest runs ends as "no result" (the ids are then
// dynamic and the test is collected under its plain name).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "python/ast.h"

namespace vorn {

// The parametrization of a definition: none at all, a list of ids (one per
// case, in case order, none of them empty), or ids only known at run time.
class ParamIds {
public:
    enum class Kind : uint8_t { None, Ids, Dynamic };

    ParamIds() = default;
    static ParamIds none() { return ParamIds(); }
    static ParamIds dynamic() { return ParamIds(Kind::Dynamic, {}); }
    static ParamIds ids(std::vector<std::string> ids) { return ParamIds(Kind::Ids, std::move(ids)); }

    Kind kind() const { return m_kind; }
    bool is_none() const { return m_kind == Kind::None; }
    bool is_ids() const { return m_kind == Kind::Ids; }
    bool is_dynamic() const { return m_kind == Kind::Dynamic; }
    // The ids of an Ids value (empty for the other kinds).
    const std::vector<std::string>& ids() const { return m_ids; }

    bool operator==(const ParamIds&) const = default;

private:
    ParamIds(Kind kind, std::vector<std::string> ids) : m_kind(kind), m_ids(std::move(ids)) {}

    Kind m_kind = Kind::None;
    std::vector<std::string> m_ids;
};

// The ids of one parametrize call, or none when they cannot be worked out.
std::optional<std::vector<std::string>> compute_parametrize_ids(const python::Call& call);

// The text itself when it is usable as an id: non-empty, and only ASCII
// letters, digits and "+-.=_".
std::optional<std::string_view> param_id_string(std::string_view text);

// The id of one value: usable strings, integers of any size in decimal,
// minus an integer, True, False and None; none for everything else.
std::optional<std::string> render_param_value(const python::Expr& value);

// Every element must be a string literal usable as an id.
std::optional<std::vector<std::string>> explicit_param_ids(python::NodeList<python::Expr> elements);

// "name[id]" for each id of an Ids value; the plain name for None and Dynamic.
std::vector<std::string> expand_param_ids(std::string_view test_name, const ParamIds& ids);

}  // namespace vorn
