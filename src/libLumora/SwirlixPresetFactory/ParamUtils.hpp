// Name lookups in a parameter map, creating user variables on demand.
#pragma once

#include <cassert>
#include <map>
#include <string>

#include "SwirlixPresetFactory/Param.hpp"

class ParamUtils {
public:
    static const int AUTO_CREATE = 1;
    static const int NO_CREATE = 0;

    // Adds param under its name; false (and nothing changes) when the name is present.
    static bool insert(Param* param, std::map<std::string, Param*>* paramTree)
    {
        assert(param);
        assert(paramTree);
        return paramTree->emplace(param->name, param).second;
    }

    // The parameter of this name. Missing: with AUTO_CREATE a new user variable is added
    // and returned (null for a name is_valid_param_string refuses); with NO_CREATE null.
    template <int FLAGS>
    static Param* find(const std::string& name, std::map<std::string, Param*>* paramTree)
    {
        assert(paramTree);
        auto pos = paramTree->find(name);
        if (pos != paramTree->end())
            return pos->second;
        if (FLAGS != AUTO_CREATE || !Param::is_valid_param_string(name.c_str()))
            return nullptr;
        Param* param = Param::createUser(name);
        auto insertRetPair = paramTree->emplace(name, param);
        assert(insertRetPair.second);
        (void)insertRetPair;
        return param;
    }
};
