/*
 * Keeps the container's single skeleton, made on demand without throwing and deleted on drop, and
 * finds motions by name, trying every name before any alias.
 */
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
    // Resetting keeps a later ensureSkeleton from reusing freed memory.
    model.skeleton = nullptr;
}

bool motionApplies(const Skeleton& skeleton, const Motion& motion)
{
    return motion.source < skeleton.sources.size() && skeleton.sources[motion.source].applicable;
}

const Motion* findMotionFrom(const Skeleton& skeleton, const char* name, size_t first)
{
    for (size_t m = first; m < skeleton.motions.size(); ++m)
        if (equalIgnoringAsciiCase(skeleton.motions[m].name.c_str(), name))
            return &skeleton.motions[m];
    // This second pass means a name match anywhere beats an earlier alias match; empty aliases
    // never match.
    for (size_t m = first; m < skeleton.motions.size(); ++m) {
        const Motion& motion = skeleton.motions[m];
        if (!motion.alias.empty() && equalIgnoringAsciiCase(motion.alias.c_str(), name))
            return &motion;
    }
    return nullptr;
}

const Motion* findMotion(const Skeleton& skeleton, const char* name) { return findMotionFrom(skeleton, name, 0); }
