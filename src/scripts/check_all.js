 
function checkAll(msg) {
     for (var i = 1; i <= msg; i++) {
          var box = document.forms[0].elements["checked" + i];
          if (!box.checked) {
               box.checked = true;
               box.value = true;
          }
     }
}
 
function uncheckAll(msg) {
     for (var i = 1; i <= msg; i++) {
          var box = document.forms[0].elements["checked" + i];
          if (box.checked) {
               box.checked = false;
               box.value = false;
          }
     }
}
