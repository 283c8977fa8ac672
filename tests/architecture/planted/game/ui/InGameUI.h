#pragma once
// The interface, which the hub below must not include.
