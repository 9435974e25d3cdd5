function testClient(form) {
     if (form.Client.value == "") {
          validatePrompt(form.Client, "Client is a required field!");
          return false;
     }
     return true;
}

function testEngagement(form) {
     if (form.Engagement.value == "") {
          validatePrompt(form.Engagement, "Engagement is a required field!");
          return false;
     }
     return true;
}

function testRate(form) {
     var rate = form.Rate.value;
     if (rate == "" || rate == 0) {
          validatePrompt(form.Rate, "Rate is a required field!");
          return false;
     }
     for (var i = 0; i < rate.length; i++) {
          var c = rate.charAt(i);
          if ((c < "0" || c > "9") && c != ".") {
               validatePrompt(form.Rate, "Rate must have a positive numeric value!");
               return false;
          }
     }
     return true;
}

function runSubmit(form, button) {
     if (!testClient(form)) return;
     if (!testEngagement(form)) return;
     if (!testRate(form)) return;
     form.MSIE.value = 1;
     document.SUBMIT_PR.submit();
     return;
}

function validatePrompt(Ctrl, PromptStr) {
     alert(PromptStr);
     Ctrl.focus();
     return;
}
