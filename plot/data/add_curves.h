// Adding curves from a file or an equation (only what other components call so far).
#pragma once

// Asks for a file or an equation and adds its curves to the current graph.
void addc_from_file_or_equation();
