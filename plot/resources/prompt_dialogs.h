// Dialog templates of the prompt engine: DBOPEN (a prompt with a choice list) and DBNOPICKS (a
// prompt without one), registered with the platform's dialog manager.
#pragma once

// Control ids the prompt dialogs carry.
constexpr int ASK_ID_ANSWER = 11, ASK_ID_UPPER = 12, ASK_ID_FREE = 13, ASK_ID_LIST = 14,
              ASK_ID_PROMPT = 15, ASK_ID_SPIN_UP = 16, ASK_ID_SPIN_DOWN = 17, ASK_ID_PAGE = 24,
              ASK_ID_ADD = 35, ASK_ID_DELETE = 36;

// Registers both templates (again after a platform reset; registering twice is harmless).
void res_register_prompt_dialogs();
