#pragma once

/// Thrown by value from a progress object when the client asks to stop. It unwinds the
/// operation to its facade function, which turns it into a result code.
struct SvExCancel {};
