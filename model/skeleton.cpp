#include "model/skeleton.h"

#include <new>

#include "model/game_path.h"

Skeleton* ensureSkeleton(ModelContainer& model)
{
    if (!model.skeleton)
        model.skeleton = new (std::nothrow) Skeleton;
    return model.skeleton;
}

void dropSkeleton(ModelContainer& model)
{
    delete model.skeleton;
    model.skeleton = nullptr;
}

bool motionApplies(const Skeleton& skeleton, const Motion& motion)
{
    return motion.source < skeleton.sources.size() && skeleton.sources[motion.source].applicable;
}

const Motion* findMotion(const Skeleton& skeleton, const char* name)
{
    for (const Motion& motion : skeleton.motions)
        if (equalIgnoringAsciiCase(motion.name.c_str(), name))
            return &motion;
    for (const Motion& motion : skeleton.motions)
        if (!motion.alias.empty() && equalIgnoringAsciiCase(motion.alias.c_str(), name))
            return &motion;
    return nullptr;
}
