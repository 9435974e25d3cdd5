function validatePrompt(Ctrl, PromptStr) {
     alert(PromptStr);
     Ctrl.focus();
}
