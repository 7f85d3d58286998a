// Late binding from JScript over the three-port fixture: Enumerator, the
// default member, number conversion of selectors, and how failures arrive.
var srv = new ActiveXObject("Orvantis.RRASServer");
srv.Connect();
equal(3, srv.Count, "Count of the fixture's local server");

var names = [];
for (var e = new Enumerator(srv); !e.atEnd(); e.moveNext()) names.push(e.item().Name);
equal("P1,P2,P3", names.join(","), "Enumerator over the server");
equal("P3", srv(3).Name, "srv(3) reaches the default member");
equal("P1", srv.Item("P1").Name, "srv.Item(\"P1\")");
equal("P2", srv.Item(1.6).Name, "a real number is converted to the nearest port number");
equal(undefined, srv.Item(4), "a number past the last port gives nothing");

srv.Refresh();
equal(1, srv.HangUpUser("DANA"), "HangUpUser matches the user without regard to case");
check(simLog().indexOf("MprAdminPortDisconnect port=P2") >= 0, "the simulator was asked to hang up P2");

// Failures reach JScript as the HRESULT itself.
var E_INVALIDARG = -2147024809, DISP_E_MEMBERNOTFOUND = -2147352573;
var caught = 0;
try { new ActiveXObject("Orvantis.RRASServer").Refresh(); } catch (ex) { caught = ex.number; }
equal(E_INVALIDARG, caught, "Refresh without a session");
caught = 0;
try { void srv.Password; } catch (ex) { caught = ex.number; }
equal(DISP_E_MEMBERNOTFOUND, caught, "reading Password");

finish();
