// The form's one-time token stays with its page in the browser's history: when BACK or a reload
// fetched the page again with a new token, the form is sent with the token it was first sent
// with, so that the server stores it once.
function keep_Form_Token(form) {
     if (!form.FormToken || typeof history == "undefined" || !history.replaceState) return;
     if (history.state && history.state.formToken) {
          form.FormToken.value = history.state.formToken;
     } else {
          history.replaceState({ formToken: form.FormToken.value }, "");
     }
}

