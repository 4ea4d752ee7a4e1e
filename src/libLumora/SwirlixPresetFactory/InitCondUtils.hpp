// Gives every writable built-in parameter that a preset leaves unset an initial
// condition carrying its default, so it starts each frame from its table value.
#pragma once

#include <map>
#include <string>

class InitCond;
class Param;

namespace InitCondUtils {

class LoadUnspecInitCond {
public:
    LoadUnspecInitCond(std::map<std::string, InitCond*>& initCondTree,
                       std::map<std::string, InitCond*>& perFrameInitEqnTree)
        : m_initCondTree(initCondTree), m_perFrameInitEqnTree(perFrameInitEqnTree)
    {
    }

    // Adds InitCond(param, default) to m_initCondTree unless the parameter is read-only,
    // a user variable or a q variable, or either map already names it.
    void operator()(Param* param);

    std::map<std::string, InitCond*>& m_initCondTree;
    std::map<std::string, InitCond*>& m_perFrameInitEqnTree;
};

} // namespace InitCondUtils
