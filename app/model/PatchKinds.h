#pragma once

/// Installs the project makers of the three Patch kinds (types 0, 1 and 2) for
/// ArrowTarget::fromVariantMap. The model's constructor calls it; a test may put its own
/// maker in place afterwards.
void registerPatchKinds();
