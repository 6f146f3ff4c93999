// The classes one collection meets while following base classes, each
// worked out once and kept until the collection ends: its bases resolved,
// its method resolution order (Python's C3 linearization) and what looking
// up its constructor and __test__ along its bases finds. Every class of a
// chain asks about the same ancestors, so working them out afresh per class
// costs the square of the chain's length, or worse. A class with one base
// shares that base's order instead of copying it, and the walks keep their
// own stacks: a chain of bases as long as a project cares to write costs
// neither stack depth nor memory beyond its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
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

// What attribute lookup on a class finds along its bases, as far as they can
// be read: whether some class defines a constructor (Unknown: a base that
// could not be read might), and the first __test__ (Unknown too when such a
// base comes before it). Bases are searched depth first, in order.
struct InheritedAttributes {
    StaticTruth constructor = StaticTruth::False;
    std::optional<StaticTruth> dunder_test;
};

struct LinkedClass {
    SharedModule module;  // where the class is defined; bases are resolved from here
    const ClassInfo* info = nullptr;
    std::vector<ClassLink> bases;  // one per text of info->bases, once `resolved`
    // The order: these entries, itself first, then, when `order_rest` is set,
    // the whole order of that entry. Empty until worked out.
    std::vector<std::size_t> order;
    std::optional<std::size_t> order_rest;
    std::optional<InheritedAttributes> attributes;  // once looked up
    bool resolved = false;
    bool own_unittest = false;  // one of its own bases is unittest's TestCase
    bool unittest = false;      // it or a class of its order derives from unittest's TestCase
    // On a walk's stack: a base leading back here closes a cycle.
    bool ordering = false;
    bool looking_up = false;
    // Worked out where a cycle closed, which depends on where the walk began:
    // good for that walk only.
    bool order_cut = false;
    bool attributes_cut = false;
};

struct ClassOrder {
    std::size_t entry = 0;  // the class's own
    bool unittest = false;  // it or a class of its order derives from unittest's TestCase
};

class ClassOrders {
public:
    // Works out the class's order. Bases that cannot be followed are left out
    // of it; a cycle through imports is cut where it closes back to a class
    // the walk is in (Python cannot define such classes, so each class of the
    // cycle sees itself first); bases Python would refuse to linearize keep a
    // depth first order.
    ClassOrder order_of(CollectContext& context, const SharedModule& module, const ClassInfo& info);

    // The entries of the order of `entry`, itself first. Valid for an entry
    // whose order the last order_of call worked out.
    std::vector<std::size_t> classes_in_order(std::size_t entry) const;

    // Constructor and __test__ as lookup along the entry's bases finds them.
    InheritedAttributes attributes(CollectContext& context, std::size_t entry);

    // The entry's bases, resolved on first use.
    const std::vector<ClassLink>& bases(CollectContext& context, std::size_t index);

    const LinkedClass& at(std::size_t index) const { return m_classes[index]; }

private:
    std::size_t entry(const SharedModule& module, const ClassInfo& info);
    void merge(std::size_t index);
    void fold_attributes(std::size_t index);
    template <typename Enter, typename Finish>
    void after_bases(CollectContext& context, std::size_t root, Enter enter, Finish finish);

    std::deque<LinkedClass> m_classes;  // a deque: entries stay put while the walks add more
    // ClassInfo records live in modules the entries hold, and a nested class
    // may share its name with a module-level one: the record is the key.
    std::unordered_map<const ClassInfo*, std::size_t> m_index;
    std::vector<std::size_t> m_cut_orders;      // forgotten when the next walk starts
    std::vector<std::size_t> m_cut_attributes;
};

// The orders of the context's collection, made on first use.
ClassOrders& class_orders(CollectContext& context);

}  // namespace vorn
