// Makes the effect components available to scene data by their type names.
#pragma once

void register_effect_components();
