// Class orders: base resolution once per class, and the C3 merge, with the
// count of tail occurrences kept per class so that each step of the merge
// looks at the sequence heads only.
#include "collector/class_order.h"

#include <algorithm>
#include <optional>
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
bool c3_merge(const std::vector<const std::vector<std::size_t>*>& sequences, std::vector<std::size_t>& order) {
    std::vector<std::size_t> heads(sequences.size(), 0);
    // How often each class stands in some sequence behind its head: a class
    // may come next only when it stands in no tail.
    std::unordered_map<std::size_t, std::size_t> in_tails;
    for (const std::vector<std::size_t>* sequence : sequences) {
        for (std::size_t i = 1; i < sequence->size(); ++i) ++in_tails[(*sequence)[i]];
    }
    const auto advance = [&](std::size_t s) {
        const std::vector<std::size_t>& sequence = *sequences[s];
        if (++heads[s] < sequence.size()) --in_tails[sequence[heads[s]]];
    };
    while (true) {
        std::optional<std::size_t> next;
        bool left = false;
        for (std::size_t s = 0; s < sequences.size() && !next; ++s) {
            if (heads[s] == sequences[s]->size()) continue;
            left = true;
            const std::size_t candidate = (*sequences[s])[heads[s]];
            const auto tails = in_tails.find(candidate);
            if (tails == in_tails.end() || tails->second == 0) next = candidate;
        }
        if (!left) return true;
        if (!next) return false;
        order.push_back(*next);
        for (std::size_t s = 0; s < sequences.size(); ++s) {
            if (heads[s] < sequences[s]->size() && (*sequences[s])[heads[s]] == *next) advance(s);
        }
    }
}

}  // namespace

std::size_t ClassOrders::entry(const SharedModule& module, const ClassInfo& info) {
    const auto [it, inserted] = m_index.try_emplace(&info, m_classes.size());
    if (inserted) m_classes.push_back(LinkedClass{module, &info, {}, {}, false, false, false, false, false});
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

void ClassOrders::merge(std::size_t index) {
    LinkedClass& cls = m_classes[index];
    std::vector<std::size_t> parents;
    cls.unittest = cls.own_unittest;
    cls.cut = false;
    for (const ClassLink& link : cls.bases) {
        if (link.kind != ClassLink::Kind::Class || !link.in_order) continue;
        const LinkedClass& parent = m_classes[link.index];
        // A parent still being worked out leads back here: the cycle ends.
        if (parent.order.empty()) {
            cls.cut = true;
            continue;
        }
        cls.cut = cls.cut || parent.cut;
        if (std::find(parents.begin(), parents.end(), link.index) == parents.end()) parents.push_back(link.index);
    }
    std::vector<std::size_t> order{index};
    if (parents.size() == 1) {
        const std::vector<std::size_t>& inherited = m_classes[parents[0]].order;
        order.insert(order.end(), inherited.begin(), inherited.end());
    } else {
        std::vector<const std::vector<std::size_t>*> sequences;
        for (const std::size_t parent : parents) sequences.push_back(&m_classes[parent].order);
        sequences.push_back(&parents);
        if (!c3_merge(sequences, order)) {
            // Python refuses such a class; keep its bases depth first.
            order.assign(1, index);
            for (const std::size_t parent : parents) {
                for (const std::size_t ancestor : m_classes[parent].order) {
                    if (std::find(order.begin(), order.end(), ancestor) == order.end()) order.push_back(ancestor);
                }
            }
        }
    }
    for (const std::size_t parent : parents) cls.unittest = cls.unittest || m_classes[parent].unittest;
    cls.order = std::move(order);
}

ClassOrder ClassOrders::order_of(CollectContext& context, const SharedModule& module, const ClassInfo& info) {
    const std::size_t root = entry(module, info);
    if (m_classes[root].order.empty()) {
        std::vector<std::size_t> cut;
        // (class, next base to look at): a class is merged once all its bases are.
        std::vector<std::pair<std::size_t, std::size_t>> stack{{root, 0}};
        m_classes[root].in_progress = true;
        while (!stack.empty()) {
            const auto [current, next] = stack.back();
            const std::vector<ClassLink>& links = bases(context, current);
            if (next < links.size()) {
                ++stack.back().second;
                const ClassLink& link = links[next];
                if (link.kind != ClassLink::Kind::Class || !link.in_order) continue;
                LinkedClass& base = m_classes[link.index];
                if (!base.order.empty() || base.in_progress) continue;
                base.in_progress = true;
                stack.emplace_back(link.index, 0);
                continue;
            }
            merge(current);
            m_classes[current].in_progress = false;
            if (m_classes[current].cut) cut.push_back(current);
            stack.pop_back();
        }
        if (!cut.empty()) {
            ClassOrder order{root, m_classes[root].order, m_classes[root].unittest};
            for (const std::size_t index : cut) m_classes[index].order.clear();
            return order;
        }
    }
    return ClassOrder{root, m_classes[root].order, m_classes[root].unittest};
}

ClassOrders& class_orders(CollectContext& context) {
    if (!context.class_orders) context.class_orders = std::make_unique<ClassOrders>();
    return *context.class_orders;
}

}  // namespace vorn
