// Anything that fills a Pipeline once per frame: text presets, compiled presets, the idle
// preset. The engine holds presets through unique pointers and never sees their kind.
// Compiled presets in shared libraries derive from this class, so the virtual operations
// keep this order, and the destructor is defined out of line: its unit holds the one
// vtable and typeinfo that the program exports to the libraries it loads.
#pragma once

#include <string>

class BeatDetect;
class Pipeline;
class PipelineContext;

class Preset {
public:
    Preset(const std::string& name, const std::string& author) : _name(name), _author(author) {}
    virtual ~Preset();

    // The pipeline that Render fills; the renderer draws it after each Render.
    virtual Pipeline& pipeline() = 0;

    // Evaluates one frame into pipeline(). During a soft transition the engine calls the
    // incoming preset's Render on its worker thread: implementations touch no GL and no
    // global mutable state here.
    virtual void Render(const BeatDetect& music, const PipelineContext& context) = 0;

    const std::string& name() const { return _name; }
    const std::string& author() const { return _author; }
    void setName(const std::string& name) { _name = name; }
    void setAuthor(const std::string& author) { _author = author; }

private:
    std::string _name;
    std::string _author;
};
