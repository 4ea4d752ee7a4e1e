// The key of the item-distance and item-merge registries: the type names of the two
// item pointer types a function handles ("PK5Shape", "PK6Border", ...).
#pragma once

#include <string>
#include <typeinfo>

class TypeIdPair {
public:
    TypeIdPair(const std::type_info& info1, const std::type_info& info2) : id1(info1.name()), id2(info2.name()) {}
    TypeIdPair(const std::string& id1, const std::string& id2) : id1(id1), id2(id2) {}

    // Ordered by id1, then id2.
    bool operator<(const TypeIdPair& rhs) const { return id1 < rhs.id1 || (id1 == rhs.id1 && id2 < rhs.id2); }
    bool operator==(const TypeIdPair& rhs) const { return id1 == rhs.id1 && id2 == rhs.id2; }

    std::string id1;
    std::string id2;
};
