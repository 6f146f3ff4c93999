// Function and class records; see definitions.h.
#include "collector/definitions.h"

#include <string_view>
#include <unordered_set>

#include "collector/static_conditions.h"
#include "params/names.h"
#include "python/parser.h"

namespace vorn {

namespace py = vorn::python;

namespace {

// Byte length of the Unicode White_Space character at text[pos], or 0.
size_t white_space_length(std::string_view text, size_t pos) {
    auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    unsigned char b0 = byte(pos);
    if ((b0 >= 0x09 && b0 <= 0x0D) || b0 == 0x20) return 1;
    if (b0 == 0xC2 && (byte(pos + 1) == 0x85 || byte(pos + 1) == 0xA0)) return 2;  // U+0085, U+00A0
    if (b0 == 0xE1 && byte(pos + 1) == 0x9A && byte(pos + 2) == 0x80) return 3;    // U+1680
    if (b0 == 0xE2) {
        unsigned char b1 = byte(pos + 1), b2 = byte(pos + 2);
        if (b1 == 0x80 && ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF)) return 3;
        if (b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
    }
    if (b0 == 0xE3 && byte(pos + 1) == 0x80 && byte(pos + 2) == 0x80) return 3;  // U+3000
    return 0;
}

// Length of the White_Space character that ends at text[end - 1], or 0.
size_t white_space_length_before(std::string_view text, size_t end) {
    for (size_t length = 1; length <= 3 && length <= end; ++length) {
        if (white_space_length(text, end - length) == length) return length;
    }
    return 0;
}

std::string_view trim_white_space(std::string_view text) {
    size_t start = 0, end = text.size();
    while (start < end) {
        size_t n = white_space_length(text, start);
        if (n == 0) break;
        start += n;
    }
    while (end > start) {
        size_t n = white_space_length_before(text, end);
        if (n == 0) break;
        end -= n;
    }
    return text.substr(start, end - start);
}

// The argument names a parametrize decorator declares in its first argument.
void append_param_argnames(std::vector<std::string>& out, const py::Expr& names) {
    if (const auto* elements = sequence_elements(names)) {
        string_literals(out, *elements);
        return;
    }
    auto text = py::string_literal_text(names);
    if (!text) return;
    size_t start = 0;
    while (true) {
        size_t comma = text->find(',', start);
        std::string_view piece = text->substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        out.emplace_back(trim_white_space(piece));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
}

bool any_calls_skip(py::NodeList<py::Stmt> statements) {
    for (const py::Stmt* statement : statements) {
        if (calls_skip(*statement)) return true;
    }
    return false;
}

// A member for a class-body line such as test_x = make_test(...): a test made
// at import time, whose cases are only known when it runs.
FunctionRecord generated_member(std::string_view name) {
    FunctionRecord record;
    record.name = std::string(name);
    record.ids = ParamIds::dynamic();
    return record;
}

// Keeps the last member of each name, in body order.
void keep_last_members(std::vector<ClassMember>& members) {
    std::unordered_set<std::string_view> seen;
    std::vector<bool> keep(members.size(), false);
    for (size_t i = members.size(); i-- > 0;) keep[i] = seen.insert(members[i].name()).second;
    size_t out = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        if (keep[i]) {
            if (out != i) members[out] = std::move(members[i]);
            ++out;
        }
    }
    members.resize(out);
}

}  // namespace

FunctionRecord read_function_def(const py::FunctionDef& function, const ParametrizeAliases& aliases) {
    DecoratorInfo decorators = collect_parametrization(function.decorator_list, aliases);
    FunctionRecord record;
    record.name = std::string(function.name);
    record.arguments = parameter_names(*function.args);
    record.arguments.insert(record.arguments.end(), std::make_move_iterator(decorators.usefixtures.begin()),
                            std::make_move_iterator(decorators.usefixtures.end()));
    for (const py::Expr* decorator : function.decorator_list) {
        const py::Call* call = call_named(*decorator, "parametrize");
        if (call && !call->args.empty()) append_param_argnames(record.param_argnames, *call->args[0]);
    }
    record.marks = std::move(decorators.marks);
    record.decorator_names = std::move(decorators.decorator_names);
    record.ids = std::move(decorators.ids);
    record.calls_skip = any_calls_skip(function.body);
    if (function.body.size() == 1) {
        const auto* ret = function.body[0]->as<py::Return>();
        if (ret && ret->value) record.static_result = eval_static_condition(*ret->value);
    }
    return record;
}

std::vector<std::string> parameter_names(const py::Arguments& parameters) {
    std::vector<std::string> names;
    names.reserve(parameters.posonlyargs.size() + parameters.args.size() + parameters.kwonlyargs.size());
    for (const auto* group : {&parameters.posonlyargs, &parameters.args, &parameters.kwonlyargs}) {
        for (const py::Arg* arg : *group) names.emplace_back(arg->arg);
    }
    return names;
}

bool calls_skip(const py::Stmt& statement) {
    switch (statement.kind) {
        case py::NodeKind::Expr: {
            const py::Expr& value = *statement.as<py::ExprStmt>()->value;
            return call_named(value, "skip") != nullptr;
        }
        case py::NodeKind::If: {
            // An elif is an If alone in the orelse before it. The chain is
            // walked here rather than by recursion, since its length is not
            // bounded the way the nesting of blocks is.
            const py::If* branch = statement.as<py::If>();
            while (true) {
                if (any_calls_skip(branch->body)) return true;
                const py::If* elif = branch->orelse.size() == 1 ? branch->orelse[0]->as<py::If>() : nullptr;
                if (!elif || !elif->is_elif) return any_calls_skip(branch->orelse);
                branch = elif;
            }
        }
        case py::NodeKind::With:
        case py::NodeKind::AsyncWith: return any_calls_skip(statement.as<py::With>()->body);
        case py::NodeKind::Try:
        case py::NodeKind::TryStar: {
            const auto& block = *statement.as<py::Try>();
            if (any_calls_skip(block.body)) return true;
            for (const py::ExceptHandler* handler : block.handlers) {
                if (any_calls_skip(handler->body)) return true;
            }
            return any_calls_skip(block.orelse) || any_calls_skip(block.finalbody);
        }
        default: return false;
    }
}

ClassInfo visit_class_body(const py::ClassDef& cls, const ParametrizeAliases& aliases) {
    ClassInfo info;
    for (const py::Expr* base : cls.bases) {
        if (auto name = base_class_name(*base)) info.bases.push_back(std::move(*name));
    }
    DecoratorInfo decorators = collect_parametrization(cls.decorator_list, aliases);

    for (const py::Stmt* statement : cls.body) {
        if (const auto* method = statement->as<py::FunctionDef>()) {
            if (method->name == "__init__" || method->name == "__new__") info.has_constructor = true;
            if (auto fixture = read_fixture_decorator(method->decorator_list)) {
                std::string key = fixture->name ? std::move(*fixture->name) : std::string(method->name);
                info.fixtures.insert_or_assign(std::move(key),
                                               FixtureInfo{parameter_names(*method->args), fixture->params, fixture->autouse});
                continue;
            }
            FunctionRecord record = read_function_def(*method, aliases);
            record.arguments.insert(record.arguments.end(), decorators.usefixtures.begin(), decorators.usefixtures.end());
            info.members.push_back(ClassMember{std::move(record)});
        } else if (const auto* nested = statement->as<py::ClassDef>()) {
            info.members.push_back(ClassMember{NestedClass{std::string(nested->name), visit_class_body(*nested, aliases)}});
        } else if (const auto* assign = statement->as<py::Assign>()) {
            if (assign->targets.size() != 1 || !assign->value->is<py::Call>()) continue;
            if (const auto* target = assign->targets[0]->as<py::Name>()) {
                info.members.push_back(ClassMember{generated_member(target->id)});
            }
        }
    }
    keep_last_members(info.members);

    info.usefixtures = std::move(decorators.usefixtures);
    info.marks = std::move(decorators.marks);
    info.ids = std::move(decorators.ids);
    return info;
}

std::optional<std::string> base_class_name(const py::Expr& base) {
    const py::Expr* node = &base;
    std::vector<std::string_view> parts;
    while (true) {
        if (const auto* subscript = node->as<py::Subscript>()) {
            node = subscript->value;
        } else if (const auto* attribute = node->as<py::Attribute>()) {
            parts.push_back(attribute->attr);
            node = attribute->value;
        } else {
            break;
        }
    }
    const auto* name = node->as<py::Name>();
    if (!name) return std::nullopt;
    std::string text(name->id);
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        text += '.';
        text += *part;
    }
    return text;
}

}  // namespace vorn
