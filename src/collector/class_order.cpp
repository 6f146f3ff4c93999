// Class orders and inherited attributes. Both walks visit a class's bases
// before the class itself, with an explicit stack. The C3 merge keeps the
// count of tail occurrences per class, so each step looks at the sequence
// heads only. Attribute lookup folds each class's own answer with those of
// its bases in order; looking at an ancestor a second time, through another
// base, changes nothing of a fold already made, which is what makes one
// answer per class enough.
#include "collector/class_order.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "collector/class_discovery.h"
#include "platform/paths.h"

namespace vorn {
namespace {

bool is_unittest_class_name(std::string_view name) {
    return name == "TestCase" || name == "FunctionTestCase" || name == "IsolatedAsyncioTestCase";
}

bool has_unittest_component(std::string_view path) {
    for (const std::string_view part : platform::path_components(path)) {
        if (part == "unittest") return true;
    }
    return false;
}

// Appends the C3 merge of `sequences` to `order`; false when there is none.
bool c3_merge(const std::vector<std::vector<std::size_t>>& sequences, std::vector<std::size_t>& order) {
    std::vector<std::size_t> heads(sequences.size(), 0);
    // How often each class stands in some sequence behind its head: a class
    // may come next only when it stands in no tail.
    std::unordered_map<std::size_t, std::size_t> in_tails;
    for (const std::vector<std::size_t>& sequence : sequences) {
        for (std::size_t i = 1; i < sequence.size(); ++i) ++in_tails[sequence[i]];
    }
    while (true) {
        std::optional<std::size_t> next;
        bool left = false;
        for (std::size_t s = 0; s < sequences.size() && !next; ++s) {
            if (heads[s] == sequences[s].size()) continue;
            left = true;
            const std::size_t candidate = sequences[s][heads[s]];
            const auto tails = in_tails.find(candidate);
            if (tails == in_tails.end() || tails->second == 0) next = candidate;
        }
        if (!left) return true;
        if (!next) return false;
        order.push_back(*next);
        for (std::size_t s = 0; s < sequences.size(); ++s) {
            const std::vector<std::size_t>& sequence = sequences[s];
            if (heads[s] == sequence.size() || sequence[heads[s]] != *next) continue;
            if (++heads[s] < sequence.size()) --in_tails[sequence[heads[s]]];
        }
    }
}

// `later`, found after what `into` holds already: a constructor anywhere
// counts, the first __test__ found wins.
void add_attributes(InheritedAttributes& into, const InheritedAttributes& later) {
    if (later.constructor == StaticTruth::True) {
        into.constructor = StaticTruth::True;
    } else if (later.constructor == StaticTruth::Unknown && into.constructor == StaticTruth::False) {
        into.constructor = StaticTruth::Unknown;
    }
    if (!into.dunder_test) into.dunder_test = later.dunder_test;
}

}  // namespace

std::size_t ClassOrders::entry(const SharedModule& module, const ClassInfo& info) {
    const auto [it, inserted] = m_index.try_emplace(&info, m_classes.size());
    if (inserted) {
        m_classes.emplace_back();
        m_classes.back().module = module;
        m_classes.back().info = &info;
    }
    return it->second;
}

const std::vector<ClassLink>& ClassOrders::bases(CollectContext& context, std::size_t index) {
    LinkedClass& cls = m_classes[index];
    if (cls.resolved) return cls.bases;
    cls.resolved = true;
    for (std::size_t position = 0; position < cls.info->bases.size(); ++position) {
        ClassLink link;
        link.position = position;
        BaseClass base = resolve_base_class(context, cls.module, cls.info->bases[position]);
        if (std::holds_alternative<BaseClass::UnittestBase>(base.value)) {
            link.kind = ClassLink::Kind::Unittest;
            cls.own_unittest = true;
        } else if (const BaseClass::Found* found = std::get_if<BaseClass::Found>(&base.value)) {
            const auto found_class = found->module->classes.find(found->name);
            if (found_class != found->module->classes.end()) {
                link.kind = ClassLink::Kind::Class;
                link.index = entry(found->module, found_class->second);
                if (is_unittest_class_name(found->name) && has_unittest_component(found->module->path)) {
                    link.in_order = false;
                    cls.own_unittest = true;
                }
            }
        }
        cls.bases.push_back(link);
    }
    return cls.bases;
}

std::vector<std::size_t> ClassOrders::classes_in_order(std::size_t index) const {
    std::vector<std::size_t> classes;
    for (std::optional<std::size_t> at = index; at;) {
        const LinkedClass& cls = m_classes[*at];
        classes.insert(classes.end(), cls.order.begin(), cls.order.end());
        at = cls.order_rest;
    }
    return classes;
}

void ClassOrders::merge(std::size_t index) {
    LinkedClass& cls = m_classes[index];
    std::vector<std::size_t> parents;
    cls.unittest = cls.own_unittest;
    cls.order_cut = false;
    for (const ClassLink& link : cls.bases) {
        if (link.kind != ClassLink::Kind::Class || !link.in_order) continue;
        const LinkedClass& parent = m_classes[link.index];
        // A parent still being worked out leads back here: the cycle ends.
        if (parent.ordering) {
            cls.order_cut = true;
            continue;
        }
        cls.order_cut = cls.order_cut || parent.order_cut;
        if (std::find(parents.begin(), parents.end(), link.index) == parents.end()) parents.push_back(link.index);
    }
    for (const std::size_t parent : parents) cls.unittest = cls.unittest || m_classes[parent].unittest;
    cls.order.assign(1, index);
    cls.order_rest.reset();
    if (parents.size() == 1) {
        cls.order_rest = parents[0];
        return;
    }
    std::vector<std::vector<std::size_t>> sequences;
    for (const std::size_t parent : parents) sequences.push_back(classes_in_order(parent));
    sequences.push_back(parents);
    if (c3_merge(sequences, cls.order)) return;
    // Python refuses such a class; keep its bases depth first.
    cls.order.assign(1, index);
    for (std::size_t p = 0; p < parents.size(); ++p) {
        for (const std::size_t ancestor : sequences[p]) {
            if (std::find(cls.order.begin(), cls.order.end(), ancestor) == cls.order.end()) {
                cls.order.push_back(ancestor);
            }
        }
    }
}

// Depth first over the bases `enter` lets in (it marks them), each class
// finished after all of its bases; an explicit stack of (class, next base),
// so that a long chain of classes costs no recursion.
template <typename Enter, typename Finish>
void ClassOrders::after_bases(CollectContext& context, std::size_t root, Enter enter, Finish finish) {
    std::vector<std::pair<std::size_t, std::size_t>> stack{{root, 0}};
    while (!stack.empty()) {
        const auto [current, next] = stack.back();
        const std::vector<ClassLink>& links = bases(context, current);
        if (next < links.size()) {
            ++stack.back().second;
            if (enter(links[next])) stack.emplace_back(links[next].index, 0);
            continue;
        }
        finish(current);
        stack.pop_back();
    }
}

ClassOrder ClassOrders::order_of(CollectContext& context, const SharedModule& module, const ClassInfo& info) {
    for (const std::size_t index : m_cut_orders) m_classes[index].order.clear();
    m_cut_orders.clear();
    const std::size_t root = entry(module, info);
    if (m_classes[root].order.empty()) {
        // A class is merged once all its bases are.
        m_classes[root].ordering = true;
        after_bases(
            context, root,
            [&](const ClassLink& link) {
                if (link.kind != ClassLink::Kind::Class || !link.in_order) return false;
                LinkedClass& base = m_classes[link.index];
                if (!base.order.empty() || base.ordering) return false;
                base.ordering = true;
                return true;
            },
            [&](std::size_t current) {
                merge(current);
                m_classes[current].ordering = false;
                if (m_classes[current].order_cut) m_cut_orders.push_back(current);
            });
    }
    return ClassOrder{root, m_classes[root].unittest};
}

void ClassOrders::fold_attributes(std::size_t index) {
    LinkedClass& cls = m_classes[index];
    InheritedAttributes found;
    if (cls.info->has_constructor) found.constructor = StaticTruth::True;
    found.dunder_test = cls.info->dunder_test;
    cls.attributes_cut = false;
    for (const ClassLink& link : cls.bases) {
        if (link.kind == ClassLink::Kind::Unittest) continue;
        if (link.kind == ClassLink::Kind::Class) {
            const LinkedClass& base = m_classes[link.index];
            if (base.looking_up) {
                cls.attributes_cut = true;
                continue;
            }
            cls.attributes_cut = cls.attributes_cut || base.attributes_cut;
            add_attributes(found, *base.attributes);
            continue;
        }
        if (cls.info->bases[link.position] == "object") continue;
        add_attributes(found, InheritedAttributes{StaticTruth::Unknown, StaticTruth::Unknown});
    }
    cls.attributes = found;
}

InheritedAttributes ClassOrders::attributes(CollectContext& context, std::size_t root) {
    for (const std::size_t index : m_cut_attributes) m_classes[index].attributes.reset();
    m_cut_attributes.clear();
    if (m_classes[root].attributes) return *m_classes[root].attributes;
    m_classes[root].looking_up = true;
    after_bases(
        context, root,
        [&](const ClassLink& link) {
            if (link.kind != ClassLink::Kind::Class) return false;
            LinkedClass& base = m_classes[link.index];
            if (base.attributes || base.looking_up) return false;
            base.looking_up = true;
            return true;
        },
        [&](std::size_t current) {
            fold_attributes(current);
            m_classes[current].looking_up = false;
            if (m_classes[current].attributes_cut) m_cut_attributes.push_back(current);
        });
    return *m_classes[root].attributes;
}

ClassOrders& class_orders(CollectContext& context) {
    if (!context.class_orders) context.class_orders = std::make_unique<ClassOrders>();
    return *context.class_orders;
}

}  // namespace vorn
