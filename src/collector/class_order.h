// The classes one collection meets while following base classes: the bases
// of each resolved once, and each class's method resolution order (Python's
// C3 linearization) worked out once, both kept until the collection ends.
// Every class of a chain asks about the same ancestors, so working them out
// afresh per class costs the square of the chain's length, or worse. The
// walk keeps its own stack: a chain of bases as long as a project cares to
// write costs no stack depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "collector/collect_context.h"
#include "collector/module_info.h"

namespace vorn {

// One base expression of a class, as far as it can be followed.
struct ClassLink {
    enum class Kind : uint8_t {
        Class,     // a class found in some module: `index`
        Unittest,  // one of unittest's test-case classes, known from the import alone
        Unknown,   // a base that cannot be followed statically
    };
    Kind kind = Kind::Unknown;
    std::size_t index = 0;     // Class: the base's entry
    std::size_t position = 0;  // which text of the class's `bases` this is
    // Class: merged into the order. unittest's own TestCase classes found in
    // its source are not: they make a unittest class and give no tests.
    bool in_order = true;
};

struct LinkedClass {
    SharedModule module;  // where the class is defined; bases are resolved from here
    const ClassInfo* info = nullptr;
    std::vector<ClassLink> bases;     // one per text of info->bases, once `resolved`
    std::vector<std::size_t> order;   // entries of the linearization, itself first; empty until worked out
    bool resolved = false;
    bool in_progress = false;         // on the walk's stack: a base leading back here closes a cycle
    // The order was cut where a cycle closed, which depends on where the walk
    // began: it is good for that walk only.
    bool cut = false;
    bool own_unittest = false;        // one of its own bases is unittest's TestCase
    bool unittest = false;            // it or a class of its order derives from unittest's TestCase
};

struct ClassOrder {
    std::size_t entry = 0;             // the class's own
    std::vector<std::size_t> classes;  // the entries of its linearization, itself first
    bool unittest = false;             // it or a class of its order derives from unittest's TestCase
};

class ClassOrders {
public:
    // The class's order. Bases that cannot be followed are left out of it; a
    // cycle through imports is cut where it closes back to a class the walk
    // is in (Python cannot define such classes, so each class of the cycle
    // sees itself first); bases Python would refuse to linearize keep a
    // depth first order.
    ClassOrder order_of(CollectContext& context, const SharedModule& module, const ClassInfo& info);

    // The entry's bases, resolved on first use.
    const std::vector<ClassLink>& bases(CollectContext& context, std::size_t index);

    const LinkedClass& at(std::size_t index) const { return m_classes[index]; }

private:
    std::size_t entry(const SharedModule& module, const ClassInfo& info);
    void merge(std::size_t index);

    std::deque<LinkedClass> m_classes;  // a deque: entries stay put while the walk adds more
    // ClassInfo records live in modules the entries hold, and a nested class
    // may share its name with a module-level one: the record is the key.
    std::unordered_map<const ClassInfo*, std::size_t> m_index;
};

// The orders of the context's collection, made on first use.
ClassOrders& class_orders(CollectContext& context);

}  // namespace vorn
