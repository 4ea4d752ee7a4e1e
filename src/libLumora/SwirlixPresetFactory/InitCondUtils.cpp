/*
 * Completes a preset's initial conditions with the defaults of the parameters it left unset. It
 * has to run after the preset is read: the parser keeps the first condition under a name, so
 * defaults added earlier would win.
 */
#include "SwirlixPresetFactory/InitCondUtils.hpp"

#include <cassert>

#include "SwirlixPresetFactory/InitCond.hpp"
#include "SwirlixPresetFactory/Param.hpp"

namespace InitCondUtils {

void LoadUnspecInitCond::operator()(Param* param)
{
    if (param->flags & (P_FLAG_READ_ONLY | P_FLAG_USER | P_FLAG_Q))
        return;
    if (m_initCondTree.count(param->name)) {
        assert(m_initCondTree.find(param->name)->second);
        return;
    }
    if (m_perFrameInitEqnTree.count(param->name))
        return;
    InitCond* initCond = new InitCond(param, param->default_init_val);
    auto inserteePair = m_initCondTree.emplace(param->name, initCond);
    assert(inserteePair.second);
    assert(inserteePair.first->second);
    (void)inserteePair;
}

} // namespace InitCondUtils
